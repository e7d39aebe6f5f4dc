// The installed program: cmake --install into a temporary prefix and the Debian package built by
// CPack from the same build tree. The programs are run through their links in bin/.
#include "samples/Scramble.h"
#include "support/EngineFixtures.h"
#include "support/OleFile.h"
#include "window/Startup.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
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

// These sizes feed both the expected install layout and the icon comparison rows, so adding a size
// checks both its file and its pixels.
const QList<int> kIconSizes = {16, 22, 24, 32, 48, 64, 128, 256};

struct Run {
    int exitCode = -1; // -2 when the program crashed or did not end in time
    QString out;
    QString err;
};

// Runs a program to its end with standard input on the null device, so a program that reads input
// meets end of file at once. It waits up to 300000 ms (five minutes). On timeout it kills and
// reaps the process and reports -2; a crash also reports -2, so only a normal exit gives a real
// exit code. Both outputs are read after the end and decoded in the local 8-bit encoding.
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
    // readlink writes no terminating zero, so only the n bytes it reports are decoded. A failure
    // (-1), such as for an entry that is not a link, gives the empty text.
    const ssize_t n = ::readlink(QFile::encodeName(path).constData(), buffer, sizeof buffer);
    return n > 0 ? QFile::decodeName(QByteArray(buffer, n)) : QString();
}

// Every file and link below `root`, relative to it, sorted.
QStringList filesBelow(const QString& root) {
    QStringList files;
    // Hidden keeps dot files in the listing. Folders themselves are not listed, so the result
    // compares directly with the file list from expectedFiles.
    QDirIterator it(root, QDir::Files | QDir::System | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(root).relativeFilePath(it.next());
    files.sort();
    return files;
}

// A manual page as man shows it, plain ASCII and wide enough that option lines stay whole.
Run renderManualPage(const QStringList& arguments) {
    // LC_ALL=C keeps the text plain ASCII and MANWIDTH=200 stops wrapping. MANPATH, MANPAGER and
    // PAGER are removed so the caller's settings neither change where pages are found nor pipe the
    // output through a pager. "-P cat" prints the page straight through, and "--warnings" makes
    // the formatter report problems on standard error, which callers expect to be empty.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"LC_ALL"_s, u"C"_s);
    env.insert(u"MANWIDTH"_s, u"200"_s);
    env.remove(u"MANPATH"_s);
    env.remove(u"MANPAGER"_s);
    env.remove(u"PAGER"_s);
    return run(u"man"_s, QStringList{u"--warnings"_s, u"-P"_s, u"cat"_s} + arguments, env);
}

// The option part of each option line of a --help text: "-o, --out DIR", "--beside", ...
QStringList helpOptions(const QString& help) {
    QStringList options;
    // A line matches when, after leading blanks, it holds an optional short option, a long option
    // and an optional upper-case value name, followed by two or more blanks or the line's end. For
    // "  -o, --out DIR   Write here" the capture is "-o, --out DIR"; a description word after a
    // single blank is not taken.
    const QRegularExpression line(
        uR"(^\s+((?:-\w, )?--[\w-]+(?: [A-Z][A-Z0-9_]*)?)(?:\s{2,}|$))"_s);
    for (const QString& l : help.split(u'\n')) {
        const QRegularExpressionMatch m = line.match(l);
        if (m.hasMatch())
            options << m.captured(1);
    }
    return options;
}

QString gunzip(const QString& path) {
    // Decompresses to standard output; an empty text means gzip failed.
    const Run r = run(u"gzip"_s, {u"-dc"_s, path});
    return r.exitCode == 0 ? r.out : QString();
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
    // The install prefix that every test after initTestCase reads; its name holds a space.
    QString m_prefix;
    QString m_runtime; // a record of running engines of the installed programs' own
    // Path of the built .deb, empty until package() succeeds once.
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
            u"share/bash-completion/completions/orvalis-convert"_s,
            u"share/doc/orvalis/changelog.gz"_s,
            u"share/doc/orvalis/copyright"_s,
            u"share/lintian/overrides/orvalis"_s,
            u"share/man/man1/orvalis-convert.1.gz"_s,
            u"share/man/man1/orvalis.1.gz"_s,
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

    // Creates the folder below the test's temporary folder if needed and returns its path. Calling
    // it again with the same name is harmless, which completion relies on for every row.
    QString folder(const QString& name) const {
        const QString path = m_dir.filePath(name);
        QDir().mkpath(path);
        return path;
    }

    QString privateFolder(const QString& name) const {
        const QString path = folder(name);
        // Gives owner-only permissions, as expected of a folder passed as XDG_RUNTIME_DIR.
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    }

    // Empty when the tool is not on PATH; callers turn that into a failure that names what to
    // install.
    static QString tool(const QString& name) { return QStandardPaths::findExecutable(name); }

    // The package, built once by the first test that needs it.
    QString package() {
        // A failed build returns empty without caching anything, so each later test tries cpack
        // again.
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
    // Installs once with cmake --install. Every later test reads this prefix, and package() builds
    // from the same tree.
    void initTestCase() {
        m_build = qEnvironmentVariable("ORVALIS_BINARY_DIR");
        // CPackConfig.cmake shows the build tree is configured, which both the install and
        // package() need.
        QVERIFY(QFileInfo::exists(m_build + u"/CPackConfig.cmake"_s));
        m_runtime = privateFolder(u"runtime"_s);
        // A space in the prefix, as in many home folders.
        m_prefix = m_dir.filePath(u"installed here"_s);
        const Run r = run(qEnvironmentVariable("ORVALIS_CMAKE_COMMAND"),
                          {u"--install"_s, m_build, u"--prefix"_s, m_prefix});
        QVERIFY2(r.exitCode == 0, qPrintable(r.out + r.err));
    }

    void installsOneProgramFolder() {
        // The lists are compared whole, so a missing file and a stray extra one both fail.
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
        // The link text is relative, so the installed tree keeps working when the prefix moves.
        // Resolving the link must land on the real program.
        QCOMPARE(linkText(link), u"../lib/orvalis/"_s + program);
        QCOMPARE(QFileInfo(link).canonicalFilePath(),
                 QFileInfo(m_prefix + u"/lib/orvalis/"_s + program).canonicalFilePath());
    }

    // A DESTDIR staged install: the stage gets only usr/, the link text carries no stage path, and
    // the layout matches the prefix install.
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
            // readelf -d prints the dynamic section, and the pattern collects each RPATH or
            // RUNPATH with its bracketed value. An extra entry, an RPATH in its place, or any
            // other value fails the single-entry comparison.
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

    // The copied deck's name holds a space, to test quoting through the link and into the output.
    // XDG_RUNTIME_DIR points at the private runtime folder made in initTestCase.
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
        // Only the converted file appears in the output folder, with its extension changed to
        // .ppt.
        QCOMPARE(folderListing(out), QStringList{u"a deck.ppt"_s});
        QVERIFY(isOlePowerPoint(out + u"/a deck.ppt"_s));
    }

    // The window program started through its link looks for its files in the program folder:
    // the first start records the sample decks it finds beside itself.
    void windowFindsItsFolderThroughTheLink() {
        const QString config = folder(u"window/config"_s);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The offscreen platform needs no display. The config, cache and runtime folders belong to
        // this test alone, so any recorded settings come from this start.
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
        // Polls the settings file every 100 ms for up to 60 s, and stops early if the window exits
        // first.
        while (!QSettings(store, QSettings::IniFormat).contains(key) &&
               window.state() == QProcess::Running && clock.elapsed() < 60000)
            QThread::msleep(100);
        const QString snapshot = QSettings(store, QSettings::IniFormat).value(key).toString();
        const bool ran = window.state() == QProcess::Running;
        // The window runs until it is closed; end it, and the engine it may be starting with it.
        const QList<qint64> children = childProcessesOf(window.processId());
        window.kill();
        window.waitForFinished();
        // Children are listed before the kill, while the window is still their parent. Each then
        // gets up to 10 s to end by itself.
        for (qint64 pid : children) {
            QElapsedTimer wait;
            wait.start();
            while (processRuns(pid) && wait.elapsed() < 10000)
                QThread::msleep(50);
            QVERIFY2(!processRuns(pid), "a process of the window outlived it");
        }
        // Checked only after the cleanup, so a window that died early still leaves no process
        // behind; its standard error shows why it died.
        QVERIFY2(ran, qPrintable(QString::fromLocal8Bit(window.readAllStandardError())));

        // The expected entries use the canonical program folder, so the recorded paths must be
        // resolved ones, not paths through bin/.
        const QString programFolder = QFileInfo(m_prefix + u"/lib/orvalis"_s).canonicalFilePath();
        QStringList expected;
        for (const QString& name : QDir(programFolder + u"/Samples"_s).entryList(QDir::Files))
            expected << programFolder + u"/Samples/"_s + name;
        // The stored value is scrambled with kScrambleKey and holds the paths joined by '|'.
        // Sorting makes the comparison independent of the recorded order. Every file in Samples
        // counts, not only the .pptx files.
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
        // Each line is split at its first '='. Comment lines and lines without a key (no '=', or
        // '=' first) are skipped. Keys from all groups share one hash, and a later line wins.
        for (const QString& line : QString::fromUtf8(f.readAll()).split(u'\n')) {
            const qsizetype eq = line.indexOf(u'=');
            if (eq > 0 && !line.startsWith(u'#'))
                keys.insert(line.left(eq), line.mid(eq + 1));
        }
        // What the menu starts is the link in bin/, found on PATH; the icon is the installed one.
        QCOMPARE(keys.value(u"Exec"_s), u"orvalis"_s);
        // Exec must name the link in bin/, not a path into lib/.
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
        // The icon must have the same size and pixels as programIconImage at that size. Both
        // images are converted to ARGB32 first, so only pixel values are compared, not storage
        // formats.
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
            // A link row is split at " -> ". The target is stored under the full "./usr/..." key,
            // while files and modes use the path with "./usr/" (6 characters) removed.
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
        // The program must be executable and the script file must not.
        QCOMPARE(modes.value(u"lib/orvalis/orvalis-convert"_s), u"-rwxr-xr-x"_s);
        QCOMPARE(modes.value(u"lib/orvalis/x/o.cjs"_s), u"-rw-r--r--"_s);
    }

    // Debian's package checker finds nothing to object to; what it would object to and is
    // overridden carries its reason in the shipped overrides.
    void lintianAcceptsThePackage() {
        const QString deb = package();
        QVERIFY(!deb.isEmpty());
        const QString lintian = tool(u"lintian"_s);
        QVERIFY2(!lintian.isEmpty(), "lintian is needed");
        // -I: the information tags too, among them those about overrides that match nothing.
        const Run r = run(lintian, {u"-I"_s, u"--tag-display-limit"_s, u"0"_s, deb});
        QStringList objections;
        for (const QString& line : r.out.split(u'\n', Qt::SkipEmptyParts)) {
            // Errors, warnings and any tag about overrides, such as an override that matches
            // nothing, all count as objections.
            if (line.startsWith(u"E: "_s) || line.startsWith(u"W: "_s) ||
                line.contains(u"-override"_s))
                objections << line;
        }
        QVERIFY2(objections.isEmpty(), qPrintable(objections.join(u'\n')));
        // The exit code is checked after the list, so a failure shows the objections first.
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));

        // Each override in the shipped file follows a comment that gives its reason.
        QFile file(m_prefix + u"/share/lintian/overrides/orvalis"_s);
        QVERIFY(file.open(QIODevice::ReadOnly | QIODevice::Text));
        bool reasoned = false;
        // A comment longer than two characters (more than a bare "# ") sets the reason. It stays
        // set across the following override lines and any blank lines, so one comment may cover a
        // group of overrides.
        for (const QString& line : QString::fromUtf8(file.readAll()).split(u'\n')) {
            if (line.startsWith(u'#'))
                reasoned = line.size() > 2;
            else if (!line.trimmed().isEmpty())
                QVERIFY2(reasoned, qPrintable(u"override without a reason: "_s + line));
        }
    }

    void manualPagesRender_data() {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("name");
        QTest::newRow("window") << u"orvalis"_s
                                << u"orvalis - convert PowerPoint .pptx presentations to .ppt in "
                                   "batches, in a window"_s;
        QTest::newRow("command line")
            << u"orvalis-convert"_s
            << u"orvalis-convert - convert PowerPoint .pptx presentations to .ppt"_s;
    }
    void manualPagesRender() {
        QFETCH(QString, page);
        QFETCH(QString, name);
        // -l renders the installed file itself. The page must build with nothing on standard
        // error, show its NAME line indented seven spaces as man prints it, and carry the version
        // in its header or footer.
        const Run byFile =
            renderManualPage({u"-l"_s, m_prefix + u"/share/man/man1/"_s + page + u".1.gz"_s});
        QVERIFY2(byFile.exitCode == 0, qPrintable(byFile.err));
        QCOMPARE(byFile.err, QString()); // no warning from the formatter either
        QVERIFY2(byFile.out.contains(u"NAME\n       "_s + name + u'\n'), qPrintable(byFile.out));
        QVERIFY(byFile.out.contains(u"Orvalis " ORVALIS_VERSION ""_s) ||
                byFile.out.contains(page + u" " ORVALIS_VERSION ""_s));
        // Installed where man looks for it, "man <page>" finds the same page by its name.
        const Run byName = renderManualPage({u"-M"_s, m_prefix + u"/share/man"_s, page});
        QCOMPARE(byName.exitCode, 0);
        // Both renderings must be identical.
        QCOMPARE(byName.out, byFile.out);
    }

    // The command line's page is made from its --help: each option line is an item of the page.
    void commandLinePageListsEveryOption() {
        const Run help = run(m_prefix + u"/bin/orvalis-convert"_s, {u"--help"_s});
        QCOMPARE(help.exitCode, 0);
        // The options come from the installed program's own --help, so a new option fails here
        // until the page lists it.
        const QStringList options = helpOptions(help.out);
        QVERIFY(options.contains(u"-o, --out DIR"_s));
        const Run page =
            renderManualPage({u"-l"_s, m_prefix + u"/share/man/man1/orvalis-convert.1.gz"_s});
        QCOMPARE(page.exitCode, 0);
        // man prints an item's tag alone on a line indented seven spaces. Matching that whole line
        // keeps a mention in running text from counting.
        for (const QString& option : options)
            QVERIFY2(page.out.contains(u"\n       "_s + option + u'\n'),
                     qPrintable(option + u" is not an item of the page"_s));
    }

    // What --help cannot hold comes from the page's include file; the synopsis is whole.
    void commandLinePageHasItsSections() {
        const Run page =
            renderManualPage({u"-l"_s, m_prefix + u"/share/man/man1/orvalis-convert.1.gz"_s});
        QCOMPARE(page.exitCode, 0);
        QCOMPARE(page.err, QString());
        const QStringList headings{u"NAME"_s,      u"SYNOPSIS"_s,    u"DESCRIPTION"_s,
                                   u"OPTIONS"_s,   u"EXIT STATUS"_s, u"ENVIRONMENT"_s,
                                   u"FILES"_s,     u"EXAMPLES"_s,    u"REPORTING BUGS"_s,
                                   u"COPYRIGHT"_s, u"SEE ALSO"_s};
        QHash<QString, QString> sections;
        qsizetype from = 0;
        // Headings are searched in order, each after the previous one, so a missing or reordered
        // heading fails. After "\nNAME\n" is found at index at, from moves to at + 4 + 2, just
        // past it. The text up to the next heading becomes NAME's section, with whitespace
        // simplified so wrapped lines compare as one.
        for (qsizetype i = 0; i < headings.size(); ++i) {
            const qsizetype at = page.out.indexOf(u'\n' + headings[i] + u'\n', from);
            QVERIFY2(at >= 0, qPrintable(headings[i] + u" missing or out of order"_s));
            if (i > 0)
                sections[headings[i - 1]] = page.out.mid(from, at - from).simplified();
            from = at + headings[i].size() + 2;
        }
        // The last section runs to the end of the output.
        sections[headings.last()] = page.out.mid(from).simplified();
        QVERIFY2(
            sections[u"SYNOPSIS"_s].startsWith(u"orvalis-convert [-o DIR | --beside]"_s) &&
                sections[u"SYNOPSIS"_s].contains(u"[--memory-limit SIZE] [-q | -v] [--] PATH..."_s),
            qPrintable(sections[u"SYNOPSIS"_s]));
        QVERIFY(!sections[u"DESCRIPTION"_s].contains(u"--beside"_s));
        // Exit statuses are matched in their simplified form: the number, then its text, on one
        // line.
        for (const QString& status :
             {u"0 Every file converted"_s, u"1 A file failed"_s, u"2 Bad arguments"_s})
            QVERIFY2(sections[u"EXIT STATUS"_s].contains(status), qPrintable(status));
        QVERIFY(sections[u"ENVIRONMENT"_s].startsWith(u"ORVALIS_ENGINES "_s));
        QVERIFY(sections[u"FILES"_s].contains(u"$XDG_CACHE_HOME/orvalis/engine"_s));
        QVERIFY(sections[u"EXAMPLES"_s].startsWith(u"orvalis-convert -o converted talk.pptx"_s));
        QVERIFY(sections[u"REPORTING BUGS"_s].contains(u"support@velmora.example"_s));
        QVERIFY(sections[u"SEE ALSO"_s].startsWith(u"orvalis(1)"_s));
    }

    // The completion script is sourced as bash-completion does and its function driven as bash
    // drives it on Tab. "@" in the words stands for a folder of files to complete.
    void completion_data() {
        QTest::addColumn<QStringList>("words");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("long option") << QStringList{u"--o"_s} << QStringList{u"--out"_s};
        QTest::newRow("option after a path")
            << QStringList{u"deck.pptx"_s, u"--j"_s} << QStringList{u"--jobs"_s};
        QTest::newRow("folders after --out")
            << QStringList{u"--out"_s, u"@/s"_s} << QStringList{u"@/sub dir"_s, u"@/sub2"_s};
        QTest::newRow("folders after -o")
            << QStringList{u"-y"_s, u"-o"_s, u"@/"_s} << QStringList{u"@/sub dir"_s, u"@/sub2"_s};
        QTest::newRow("files and folders as paths")
            << QStringList{u"-o"_s, u"/tmp"_s, u"@/s"_s}
            << QStringList{u"@/slides.pptx"_s, u"@/sub dir"_s, u"@/sub2"_s};
        QTest::newRow("extensions after --ext")
            << QStringList{u"--ext"_s, u"ppt"_s} << QStringList{u"pptm"_s, u"pptx"_s};
        // An empty current word after -j must offer nothing, since -j takes a number.
        QTest::newRow("nothing to offer for a number")
            << QStringList{u"-j"_s, u""_s} << QStringList{};
        // After --, a word starting with '-' is a path, so the file "--odd.pptx" is offered and no
        // option is.
        QTest::newRow("only paths after --")
            << QStringList{u"--"_s, u"@/-"_s} << QStringList{u"@/--odd.pptx"_s};
    }
    void completion() {
        QFETCH(QStringList, words);
        QFETCH(QStringList, expected);
        // The same folder serves every row; mkpath and opening WriteOnly both tolerate the entries
        // already existing.
        const QString files = folder(u"completion"_s);
        QDir().mkpath(files + u"/sub dir"_s);
        QDir().mkpath(files + u"/sub2"_s);
        for (const QString& name : {u"slides.pptx"_s, u"--odd.pptx"_s}) {
            QFile f(files + u'/' + name);
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        // '@' is replaced in both words and expected, so the rows do not depend on the temporary
        // path.
        words.replaceInStrings(u"@"_s, files);
        expected.replaceInStrings(u"@"_s, files);

        // The completion reads the options from the orvalis-convert found on PATH.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"PATH"_s, m_prefix + u"/bin:"_s + env.value(u"PATH"_s));
        // The script sources the completion file ($1), drops it from the arguments, and takes the
        // function name after "-F " in the registered spec. It sets COMP_WORDS, COMP_CWORD,
        // COMP_LINE and COMP_POINT as bash does with the cursor at the end of the last word. It
        // then calls the function with the command, the current word and the previous word, and
        // prints COMPREPLY one entry per line. Exit 3 means sourcing failed; exit 4 means nothing
        // was registered.
        const QString script = uR"(
            source "$1" || exit 3
            shift
            spec=$(complete -p orvalis-convert) || exit 4
            function=${spec#*-F }
            function=${function%% *}
            COMP_WORDS=(orvalis-convert "$@")
            COMP_CWORD=$#
            COMP_LINE="${COMP_WORDS[*]}"
            COMP_POINT=${#COMP_LINE}
            COMPREPLY=()
            "$function" orvalis-convert "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
            printf '%s\n' "${COMPREPLY[@]}"
        )"_s;
        const Run r =
            run(u"bash"_s,
                QStringList{u"--norc"_s, u"--noprofile"_s, u"-c"_s, script, u"bash"_s,
                            m_prefix + u"/share/bash-completion/completions/orvalis-convert"_s} +
                    words,
                env);
        // Anything on standard error fails the row, even if the function succeeded.
        QCOMPARE(r.err, QString());
        QCOMPARE(r.exitCode, 0);
        QStringList offered = r.out.split(u'\n', Qt::SkipEmptyParts);
        // Sorted because the order of the offers is not under test.
        offered.sort();
        QCOMPARE(offered, expected);
    }

    // bash-completion finds the script by the command's name in the installed place, as it does
    // when Tab is first pressed after "orvalis-convert".
    void bashCompletionLoadsTheScriptByName() {
        const QString loader = u"/usr/share/bash-completion/bash_completion"_s;
        QVERIFY2(QFileInfo::exists(loader), "bash-completion is needed");
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // XDG_DATA_DIRS points only at the prefix's share folder, so the loader can find the
        // script nowhere else.
        env.insert(u"XDG_DATA_DIRS"_s, m_prefix + u"/share"_s);
        // First checks that no completion is registered yet (exit 4 otherwise). Then calls the
        // default (-D) completion function for the command, as Tab would, and prints the
        // completion this registered.
        const QString script = uR"(
            source "$1" || exit 3
            complete -p orvalis-convert 2>/dev/null && exit 4
            spec=$(complete -p -D) || exit 5
            function=${spec#*-F }
            function=${function%% *}
            "$function" orvalis-convert
            complete -p orvalis-convert
        )"_s;
        const Run r = run(u"bash"_s,
                          {u"--norc"_s, u"--noprofile"_s, u"-c"_s, script, u"bash"_s, loader}, env);
        QCOMPARE(r.err, QString());
        // The exact line names the function and the command, showing the script was found and
        // sourced by the command's name.
        QCOMPARE(r.out, u"complete -F _orvalis_convert orvalis-convert\n"_s);
    }

    // The licence in Debian's machine-readable form says what LICENSE says; the changelog is
    // CHANGELOG.md in Debian's format, its newest entry for this version.
    void packageDocuments() {
        const QString doc = m_prefix + u"/share/doc/orvalis/"_s;
        QFile copyright(doc + u"copyright"_s);
        QVERIFY(copyright.open(QIODevice::ReadOnly | QIODevice::Text));
        const QString text = QString::fromUtf8(copyright.readAll());
        QVERIFY(text.startsWith(
            u"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"_s));
        QVERIFY(text.contains(u"\nCopyright: 2026 Velmora\nLicense: Expat\n"_s));
        // The trailing blank in the search picks the License paragraph whose text follows on
        // continuation lines, not a one-line License field. body + 16 skips "\nLicense: Expat\n"
        // to reach the first continuation line.
        const qsizetype body = text.indexOf(u"\nLicense: Expat\n "_s);
        QVERIFY(body > 0);
        QString licence;
        // Each continuation line loses its leading blank, and " ." stands for an empty line,
        // rebuilding the plain licence text.
        for (const QString& line : text.mid(body + 16).split(u'\n', Qt::SkipEmptyParts))
            licence += (line == u" ."_s ? QString() : line.mid(1)) + u'\n';
        QFile license(qEnvironmentVariable("ORVALIS_SOURCE_DIR") + u"/LICENSE"_s);
        QVERIFY(license.open(QIODevice::ReadOnly | QIODevice::Text));
        const QString original = QString::fromUtf8(license.readAll());
        QVERIFY(original.contains(u"MIT License"_s));
        // The rebuilt text must follow a blank line in LICENSE and end the file, so it covers the
        // whole licence after its heading lines.
        QVERIFY(original.contains(u"\n\n"_s + licence));
        QVERIFY(original.endsWith(licence));

        const QString changelog = gunzip(doc + u"changelog.gz"_s);
        QVERIFY(
            changelog.startsWith(u"orvalis (" ORVALIS_VERSION ") unstable; urgency=medium\n"_s));
        QFile kept(qEnvironmentVariable("ORVALIS_SOURCE_DIR") + u"/CHANGELOG.md"_s);
        QVERIFY(kept.open(QIODevice::ReadOnly | QIODevice::Text));
        const QString md = QString::fromUtf8(kept.readAll());
        // The section runs from its "## <version> (" heading to the next "## " heading, or to the
        // end of the file.
        const qsizetype section = md.indexOf(u"\n## " ORVALIS_VERSION " ("_s);
        QVERIFY2(section > 0, "CHANGELOG.md has no section for this version");
        const qsizetype next = md.indexOf(u"\n## "_s, section + 1);
        // Splitting on "\n- " leaves the heading as the first part, which mid(1) drops. The first
        // line of each item must then appear as a "  * " line of the changelog.
        const QStringList items =
            md.mid(section, next < 0 ? -1 : next - section).split(u"\n- "_s).mid(1);
        QVERIFY(!items.isEmpty());
        for (const QString& item : items)
            QVERIFY2(changelog.contains(u"\n  * "_s + item.section(u'\n', 0, 0) + u'\n'),
                     qPrintable(item));
        // The sign-off line must name the maintainer and carry a date at midnight UTC, in Debian's
        // changelog date form.
        QVERIFY(changelog.contains(QRegularExpression(
            uR"(\n -- Team Velmora <support@velmora\.example>  \w{3}, \d\d \w{3} \d{4} 00:00:00 \+0000\n)"_s)));
    }

    void packageNamesWhatItNeeds() {
        const QString deb = package();
        QVERIFY(!deb.isEmpty());
        const Run r = run(u"dpkg-deb"_s, {u"-I"_s, deb});
        QCOMPARE(r.exitCode, 0);
        QHash<QString, QString> fields;
        // dpkg-deb -I indents each field by one blank; continuation lines, indented further, do
        // not match.
        const QRegularExpression field(uR"(^ ([A-Za-z-]+): (.*)$)"_s);
        for (const QString& line : r.out.split(u'\n')) {
            const QRegularExpressionMatch m = field.match(line);
            if (m.hasMatch())
                fields.insert(m.captured(1), m.captured(2));
        }
        QCOMPARE(fields.value(u"Package"_s), u"orvalis"_s);
        QCOMPARE(fields.value(u"Version"_s), QStringLiteral(ORVALIS_VERSION));
        QCOMPARE(fields.value(u"Maintainer"_s), u"Team Velmora <support@velmora.example>"_s);
        QCOMPARE(fields.value(u"Section"_s), u"utils"_s);

        // The clauses of Depends without their version bounds.
        QStringList depends;
        // Version bounds in parentheses are removed and blanks trimmed, so a clause such as
        // "libqt6core6 (>= x)" becomes "libqt6core6". Alternatives keep their " | " text and must
        // match it exactly.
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
        // Only presence is checked, so other dependencies may be listed too.
        for (const QString& clause : needed)
            QVERIFY2(depends.contains(clause),
                     qPrintable(clause + u" missing from "_s + fields.value(u"Depends"_s)));
    }
};

QTEST_GUILESS_MAIN(TestInstall)
#include "tst_install.moc"
