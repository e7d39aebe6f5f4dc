// The installed program: cmake --install into a temporary prefix and the Debian package built by
// CPack from the same build tree. The programs are run through their links in bin/.
#include "samples/Scramble.h"
#include "shell/Startup.h"
#include "support/EngineFixtures.h"
#include "support/OleFile.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <unistd.h>

using namespace orv;
using namespace orv::test;
using namespace Qt::StringLiterals;

namespace {

const QList<int> kIconSizes = {16, 22, 24, 32, 48, 64, 128, 256};

struct Run {
    int exitCode = -1; // -2 when the program crashed or did not end in time
    QString out;
    QString err;
};

Run run(const QString& program, const QStringList& arguments,
        const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment()) {
    QProcess p;
    p.setProcessEnvironment(env);
    p.setStandardInputFile(QProcess::nullDevice());
    p.start(program, arguments);
    Run r;
    if (!p.waitForFinished(300000)) {
        p.kill();
        p.waitForFinished();
        r.exitCode = -2;
    } else {
        r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
    }
    r.out = QString::fromLocal8Bit(p.readAllStandardOutput());
    r.err = QString::fromLocal8Bit(p.readAllStandardError());
    return r;
}

// The target of a symbolic link as it is written, or an empty text for anything else.
QString linkText(const QString& path) {
    char buffer[4096];
    const ssize_t n = ::readlink(QFile::encodeName(path).constData(), buffer, sizeof buffer);
    return n > 0 ? QFile::decodeName(QByteArray(buffer, n)) : QString();
}

// Every file and link below `root`, relative to it, sorted.
QStringList filesBelow(const QString& root) {
    QStringList files;
    QDirIterator it(root, QDir::Files | QDir::System | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(root).relativeFilePath(it.next());
    files.sort();
    return files;
}

bool isOlePowerPoint(const QString& path) {
    QFile f(path);
    // Starts as an OLE compound file does, and holds a PowerPoint document.
    return f.open(QIODevice::ReadOnly) && f.read(8) == QByteArray::fromHex("d0cf11e0a1b11ae1") &&
           isPowerPoint97(path);
}

} // namespace

class TestInstall : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_build;
    QString m_prefix;
    QString m_runtime; // a record of running engines of the installed programs' own
    QString m_package;

    // What one install lays out, relative to the prefix.
    QStringList expectedFiles() const {
        QStringList files = {
            u"bin/orvalis"_s,
            u"bin/orvalis-convert"_s,
            u"lib/orvalis/orvalis"_s,
            u"lib/orvalis/orvalis-convert"_s,
            u"lib/orvalis/HAND-M.CUR"_s,
            u"lib/orvalis/drag.ico"_s,
            u"lib/orvalis/x/o.cjs"_s,
            u"share/applications/orvalis.desktop"_s,
        };
        // The sample decks as the build made them.
        const QString built = qEnvironmentVariable("ORVALIS_PROGRAM_DIR") + u"/Samples"_s;
        for (const QString& name : QDir(built).entryList({u"*.pptx"_s}, QDir::Files))
            files << u"lib/orvalis/Samples/"_s + name;
        for (int size : kIconSizes)
            files << u"share/icons/hicolor/%1x%1/apps/orvalis.png"_s.arg(size);
        files.sort();
        return files;
    }

    QString folder(const QString& name) const {
        const QString path = m_dir.filePath(name);
        QDir().mkpath(path);
        return path;
    }

    QString privateFolder(const QString& name) const {
        const QString path = folder(name);
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    }

    static QString tool(const QString& name) { return QStandardPaths::findExecutable(name); }

    // The package, built once by the first test that needs it.
    QString package() {
        if (!m_package.isEmpty())
            return m_package;
        const QString out = folder(u"package"_s);
        const Run r = run(
            qEnvironmentVariable("ORVALIS_CPACK_COMMAND"),
            {u"-G"_s, u"DEB"_s, u"--config"_s, m_build + u"/CPackConfig.cmake"_s, u"-B"_s, out});
        if (r.exitCode != 0) {
            qWarning("cpack failed:\n%s%s", qPrintable(r.out), qPrintable(r.err));
            return {};
        }
        const QStringList debs =
            QDir(out).entryList({u"orvalis_" ORVALIS_VERSION "_*.deb"_s}, QDir::Files);
        if (debs.size() == 1)
            m_package = out + u'/' + debs.first();
        return m_package;
    }

private slots:
    void initTestCase() {
        m_build = qEnvironmentVariable("ORVALIS_BINARY_DIR");
        QVERIFY(QFileInfo::exists(m_build + u"/CPackConfig.cmake"_s));
        m_runtime = privateFolder(u"runtime"_s);
        // A space in the prefix, as in many home folders.
        m_prefix = m_dir.filePath(u"installed here"_s);
        const Run r = run(qEnvironmentVariable("ORVALIS_CMAKE_COMMAND"),
                          {u"--install"_s, m_build, u"--prefix"_s, m_prefix});
        QVERIFY2(r.exitCode == 0, qPrintable(r.out + r.err));
    }

    void installsOneProgramFolder() {
        QCOMPARE(filesBelow(m_prefix), expectedFiles());
        for (const QString& program : {u"orvalis"_s, u"orvalis-convert"_s})
            QVERIFY(QFileInfo(m_prefix + u"/lib/orvalis/"_s + program).isExecutable());
    }

    void binHoldsRelativeLinks_data() {
        QTest::addColumn<QString>("program");
        QTest::newRow("window") << u"orvalis"_s;
        QTest::newRow("command line") << u"orvalis-convert"_s;
    }
    void binHoldsRelativeLinks() {
        QFETCH(QString, program);
        const QString link = m_prefix + u"/bin/"_s + program;
        QVERIFY(QFileInfo(link).isSymLink());
        QCOMPARE(linkText(link), u"../lib/orvalis/"_s + program);
        QCOMPARE(QFileInfo(link).canonicalFilePath(),
                 QFileInfo(m_prefix + u"/lib/orvalis/"_s + program).canonicalFilePath());
    }

    void destdirStaysOutOfTheLinks() {
        const QString stage = folder(u"stage"_s);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"DESTDIR"_s, stage);
        const Run r = run(qEnvironmentVariable("ORVALIS_CMAKE_COMMAND"),
                          {u"--install"_s, m_build, u"--prefix"_s, u"/usr"_s}, env);
        QVERIFY2(r.exitCode == 0, qPrintable(r.out + r.err));
        QCOMPARE(folderListing(stage), QStringList{u"usr"_s});
        QCOMPARE(linkText(stage + u"/usr/bin/orvalis-convert"_s),
                 u"../lib/orvalis/orvalis-convert"_s);
        QVERIFY(QFileInfo(stage + u"/usr/bin/orvalis-convert"_s).isExecutable());
        QCOMPARE(filesBelow(stage + u"/usr"_s), expectedFiles());
    }

    // Installed, the programs find libraries in LibreOffice's program folder and the system's:
    // no build folder, no $ORIGIN, and no empty entry, which would search the working folder.
    void installedProgramsSearchOnlyLibreOfficeForLibraries() {
        const QString readelf = tool(u"readelf"_s);
        QVERIFY2(!readelf.isEmpty(), "readelf (binutils) is needed");
        for (const QString& program : {u"orvalis"_s, u"orvalis-convert"_s}) {
            const Run r = run(readelf, {u"-d"_s, m_prefix + u"/lib/orvalis/"_s + program});
            QCOMPARE(r.exitCode, 0);
            QStringList paths;
            const QRegularExpression entry(uR"(\((RPATH|RUNPATH)\).*\[(.*)\])"_s);
            for (const QString& line : r.out.split(u'\n')) {
                const QRegularExpressionMatch m = entry.match(line);
                if (m.hasMatch())
                    paths << m.captured(1) + u' ' + m.captured(2);
            }
            QCOMPARE(paths, QStringList{u"RUNPATH " ORVALIS_LO_PROGRAM_DIR ""_s});
        }
    }

    void commandLineConvertsThroughTheLink() {
        const QString in = folder(u"convert/in"_s);
        const QString out = folder(u"convert/out"_s);
        const QString samples = m_prefix + u"/lib/orvalis/Samples"_s;
        const QStringList decks = QDir(samples).entryList({u"*.pptx"_s}, QDir::Files);
        QVERIFY(!decks.isEmpty());
        QVERIFY(QFile::copy(samples + u'/' + decks.first(), in + u"/a deck.pptx"_s));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"XDG_RUNTIME_DIR"_s, m_runtime);
        const Run r = run(m_prefix + u"/bin/orvalis-convert"_s,
                          {u"--out"_s, out, in + u"/a deck.pptx"_s}, env);
        QVERIFY2(r.exitCode == 0, qPrintable(r.out + r.err));
        QCOMPARE(folderListing(out), QStringList{u"a deck.ppt"_s});
        QVERIFY(isOlePowerPoint(out + u"/a deck.ppt"_s));
    }

    // The window program started through its link looks for its files in the program folder:
    // the first start records the sample decks it finds beside itself.
    void windowFindsItsFolderThroughTheLink() {
        const QString config = folder(u"window/config"_s);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
        env.insert(u"XDG_CONFIG_HOME"_s, config);
        env.insert(u"XDG_CACHE_HOME"_s, folder(u"window/cache"_s));
        env.insert(u"XDG_RUNTIME_DIR"_s, privateFolder(u"window/runtime"_s));
        // The start-up opens the maker's home page now and then; no browser here.
        env.insert(u"BROWSER"_s, u"true"_s);
        QProcess window;
        window.setProcessEnvironment(env);
        window.setStandardInputFile(QProcess::nullDevice());
        window.start(m_prefix + u"/bin/orvalis"_s, {});
        QVERIFY(window.waitForStarted());

        const QString store = config + u"/Velmora.conf"_s;
        const QString key = u"Orvalis/Snapshot"_s;
        QElapsedTimer clock;
        clock.start();
        while (!QSettings(store, QSettings::IniFormat).contains(key) &&
               window.state() == QProcess::Running && clock.elapsed() < 60000)
            QThread::msleep(100);
        const QString snapshot = QSettings(store, QSettings::IniFormat).value(key).toString();
        const bool ran = window.state() == QProcess::Running;
        // The window runs until it is closed; end it, and the engine it may be starting with it.
        const QList<qint64> children = childProcessesOf(window.processId());
        window.kill();
        window.waitForFinished();
        for (qint64 pid : children) {
            QElapsedTimer wait;
            wait.start();
            while (processRuns(pid) && wait.elapsed() < 10000)
                QThread::msleep(50);
            QVERIFY2(!processRuns(pid), "a process of the window outlived it");
        }
        QVERIFY2(ran, qPrintable(QString::fromLocal8Bit(window.readAllStandardError())));

        const QString programFolder = QFileInfo(m_prefix + u"/lib/orvalis"_s).canonicalFilePath();
        QStringList expected;
        for (const QString& name : QDir(programFolder + u"/Samples"_s).entryList(QDir::Files))
            expected << programFolder + u"/Samples/"_s + name;
        QStringList recorded = UnscrambleText(snapshot, kScrambleKey).split(u'|');
        recorded.sort();
        QVERIFY(!expected.isEmpty());
        QCOMPARE(recorded, expected);
    }

    void desktopEntry() {
        const QString entry = m_prefix + u"/share/applications/orvalis.desktop"_s;
        const QString validate = tool(u"desktop-file-validate"_s);
        QVERIFY2(!validate.isEmpty(), "desktop-file-validate (desktop-file-utils) is needed");
        const Run r = run(validate, {entry});
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(r.out + r.err, QString()); // not even a hint

        QFile f(entry);
        QVERIFY(f.open(QIODevice::ReadOnly | QIODevice::Text));
        QHash<QString, QString> keys;
        for (const QString& line : QString::fromUtf8(f.readAll()).split(u'\n')) {
            const qsizetype eq = line.indexOf(u'=');
            if (eq > 0 && !line.startsWith(u'#'))
                keys.insert(line.left(eq), line.mid(eq + 1));
        }
        // What the menu starts is the link in bin/, found on PATH; the icon is the installed one.
        QCOMPARE(keys.value(u"Exec"_s), u"orvalis"_s);
        QVERIFY(QFileInfo(m_prefix + u"/bin/"_s + keys.value(u"Exec"_s)).isExecutable());
        QCOMPARE(keys.value(u"Icon"_s), u"orvalis"_s);
        QCOMPARE(keys.value(u"Terminal"_s), u"false"_s);
        // The window does nothing with files given to it, so it offers to open none.
        QVERIFY(!keys.contains(u"MimeType"_s));
    }

    void iconsAreTheWindowsIcon_data() {
        QTest::addColumn<int>("size");
        for (int size : kIconSizes)
            QTest::addRow("%dx%d", size, size) << size;
    }
    void iconsAreTheWindowsIcon() {
        QFETCH(int, size);
        const QImage icon(m_prefix + u"/share/icons/hicolor/%1x%1/apps/orvalis.png"_s.arg(size));
        QCOMPARE(icon.size(), QSize(size, size));
        QCOMPARE(icon.convertToFormat(QImage::Format_ARGB32),
                 programIconImage(size).convertToFormat(QImage::Format_ARGB32));
    }

    void packageHoldsTheInstalledFiles() {
        const QString deb = package();
        QVERIFY(!deb.isEmpty());
        const Run r = run(u"dpkg-deb"_s, {u"-c"_s, deb});
        QCOMPARE(r.exitCode, 0);
        // "mode owner size date time ./path[ -> target]"; names may hold spaces.
        const QRegularExpression row(uR"(^(\S+)\s+\S+\s+\d+\s+\S+\s+\S+\s(.*)$)"_s);
        QStringList files;
        QHash<QString, QString> modes;
        QHash<QString, QString> links;
        for (const QString& line : r.out.split(u'\n', Qt::SkipEmptyParts)) {
            const QRegularExpressionMatch m = row.match(line);
            QVERIFY2(m.hasMatch(), qPrintable(line));
            QString path = m.captured(2);
            if (path.endsWith(u'/'))
                continue; // a folder
            if (m.captured(1).startsWith(u'l')) {
                const qsizetype arrow = path.indexOf(u" -> "_s);
                links.insert(path.left(arrow), path.mid(arrow + 4));
                path.truncate(arrow);
            }
            QVERIFY2(path.startsWith(u"./usr/"_s), qPrintable(path));
            files << path.mid(6);
            modes.insert(path.mid(6), m.captured(1));
        }
        files.sort();
        QCOMPARE(files, expectedFiles());
        QCOMPARE(links.value(u"./usr/bin/orvalis"_s), u"../lib/orvalis/orvalis"_s);
        QCOMPARE(links.value(u"./usr/bin/orvalis-convert"_s), u"../lib/orvalis/orvalis-convert"_s);
        QCOMPARE(modes.value(u"lib/orvalis/orvalis-convert"_s), u"-rwxr-xr-x"_s);
        QCOMPARE(modes.value(u"lib/orvalis/x/o.cjs"_s), u"-rw-r--r--"_s);
    }

    void packageNamesWhatItNeeds() {
        const QString deb = package();
        QVERIFY(!deb.isEmpty());
        const Run r = run(u"dpkg-deb"_s, {u"-I"_s, deb});
        QCOMPARE(r.exitCode, 0);
        QHash<QString, QString> fields;
        const QRegularExpression field(uR"(^ ([A-Za-z-]+): (.*)$)"_s);
        for (const QString& line : r.out.split(u'\n')) {
            const QRegularExpressionMatch m = field.match(line);
            if (m.hasMatch())
                fields.insert(m.captured(1), m.captured(2));
        }
        QCOMPARE(fields.value(u"Package"_s), u"orvalis"_s);
        QCOMPARE(fields.value(u"Version"_s), QStringLiteral(ORVALIS_VERSION));
        QCOMPARE(fields.value(u"Maintainer"_s), u"Team Velmora <support@velmora.example>"_s);
        QCOMPARE(fields.value(u"Section"_s), u"office"_s);

        // The clauses of Depends without their version bounds.
        QStringList depends;
        for (QString clause : fields.value(u"Depends"_s).split(u',')) {
            clause.remove(QRegularExpression(uR"(\s*\([^)]*\))"_s));
            depends << clause.trimmed();
        }
        const QStringList needed = {
            // Linked: Qt and the UNO libraries in LibreOffice's program folder.
            u"libqt6core6"_s, u"libqt6gui6"_s, u"libqt6widgets6"_s, u"libuno-sal3"_s,
            u"libuno-cppu3"_s, u"libuno-cppuhelpergcc3-3"_s,
            // Loaded at run time: the window system plugins, the engine and its fonts.
            u"qt6-qpa-plugins"_s, u"libreoffice-impress-nogui | libreoffice-impress"_s,
            u"fonts-liberation2"_s};
        for (const QString& clause : needed)
            QVERIFY2(depends.contains(clause),
                     qPrintable(clause + u" missing from "_s + fields.value(u"Depends"_s)));
    }
};

QTEST_GUILESS_MAIN(TestInstall)
#include "tst_install.moc"
