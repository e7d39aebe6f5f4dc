// Batches split among processes (--shard), their reports (--report) and resumed runs
// (--skip-up-to-date), through real orvalis-convert processes and the real engine.
#include "cli/ConvertCommand.h"
#include "cli/Shards.h"
#include "engine/Engine.h"
#include "engine/EnginePool.h"
#include "mkdeck/DeckBuilder.h"
#include "support/EngineFixtures.h"
#include "support/OleFile.h"
#include "support/PseudoTerminal.h"
#include "support/ScriptedInteraction.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <csignal>
#include <memory>
#include <sys/stat.h>
#include <sys/xattr.h>

using namespace orv;
using namespace orv::test;
using namespace Qt::StringLiterals;

namespace {

struct Run {
    int exitCode = -1;
    QString out;
    QString err;
};

// Bounds every wait on a process: a run that hangs fails the test instead of stalling it.
constexpr int kRunLimitMs = 300000;

struct ReportRows {
    QList<QJsonObject> rows;
    QString fault; // a line that is not a JSON object; empty when every line is
};

ReportRows parseRows(const QByteArray& text) {
    ReportRows r;
    for (const QByteArray& line : text.split('\n')) {
        if (line.isEmpty())
            continue;
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(line, &error);
        if (error.error != QJsonParseError::NoError || !doc.isObject()) {
            r.fault = QString::fromUtf8(line);
            return r;
        }
        r.rows << doc.object();
    }
    return r;
}

QString text(const QJsonObject& row, const char* key) {
    return row.value(QLatin1String(key)).toString();
}

quint64 inodeOf(const QString& path) {
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

void setModified(const QString& path, const QDateTime& when) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadWrite));
    QVERIFY(f.setFileTime(when, QFileDevice::FileModificationTime));
}

// True when the .ppt at `path` holds `marker` among its texts (stored as single bytes or UTF-16).
bool holdsText(const QString& path, const QString& marker) {
    const QByteArray bytes = readAll(path);
    const QByteArray wide(reinterpret_cast<const char*>(marker.utf16()), marker.size() * 2);
    return isPowerPoint97(path) && (bytes.contains(marker.toLatin1()) || bytes.contains(wide));
}

// The save folders left in `folder`.
QStringList saveFoldersIn(const QString& folder) {
    return QDir(folder).entryList({u".~orvalis-*"_s}, QDir::AllEntries | QDir::Hidden);
}

} // namespace

class TestBatches : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_runtime; // the per-user record the programs look in
    QString m_deck;
    QString m_broken;                 // the first half of m_deck
    QHash<QString, QString> m_marked; // decks of one slide each, by the title that tells them apart

    QProcessEnvironment environment() const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"XDG_RUNTIME_DIR"_s, m_runtime);
        return env;
    }

    std::unique_ptr<QProcess> start(const QStringList& arguments,
                                    const QString& workingFolder = QString()) {
        auto p = std::make_unique<QProcess>();
        p->setProcessEnvironment(environment());
        if (!workingFolder.isEmpty())
            p->setWorkingDirectory(workingFolder);
        p->setStandardInputFile(QProcess::nullDevice());
        p->start(qEnvironmentVariable("ORVALIS_PROGRAM_DIR") + u"/orvalis-convert"_s, arguments);
        return p;
    }

    static Run finish(QProcess& p) {
        Run r;
        if (!p.waitForFinished(kRunLimitMs)) {
            p.kill();
            p.waitForFinished();
            r.err = u"did not end within the test's limit"_s;
            return r;
        }
        r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
        r.out = QString::fromUtf8(p.readAllStandardOutput());
        r.err += QString::fromUtf8(p.readAllStandardError());
        return r;
    }

private slots:
    void initTestCase() {
        m_runtime = makePrivateFolder(m_dir, u"runtime"_s);
        EnginePool pool(testEngineOptions());
        const std::shared_ptr<Engine> engine = pool.start();
        m_deck = makeFolder(m_dir, u"fixtures"_s) + u"/deck.pptx"_s;
        mkdeck::buildDeck(*engine, fixtureDeckDescription(), m_deck);
        const QByteArray bytes = readAll(m_deck);
        m_broken = m_dir.filePath(u"fixtures/broken.pptx"_s);
        QVERIFY(writeFile(m_broken, bytes.left(bytes.size() / 2)));
        for (const QString& title : {u"Deck Alpha"_s, u"Deck Bravo"_s, u"Deck Charlie"_s}) {
            const auto description = mkdeck::parseDeckDescription(
                u"{ \"slides\": [ { \"layout\": \"title\", \"title\": \"%1\" } ] }"_s.arg(title)
                    .toUtf8());
            QVERIFY(description);
            const QString path = m_dir.filePath(u"fixtures/"_s + title + u".pptx"_s);
            mkdeck::buildDeck(*engine, *description, path);
            m_marked.insert(title, path);
        }
    }

    // What a command line does with `args`, run to its end.
    Run runConvert(const QStringList& args) {
        const std::unique_ptr<QProcess> p = start(args);
        return finish(*p);
    }

    void cleanupTestCase() {
        QCOMPARE(engineProcessesOf(QCoreApplication::applicationPid()), QList<qint64>());
    }

    void shardArguments_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("error");
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("count");
        const QString bad = u"--shard needs INDEX/COUNT, INDEX from 0 to COUNT-1"_s;
        QTest::newRow("none") << QStringList{} << QString() << 0 << 1;
        QTest::newRow("first") << QStringList{u"--shard"_s, u"0/3"_s} << QString() << 0 << 3;
        QTest::newRow("last") << QStringList{u"--shard"_s, u"2/3"_s} << QString() << 2 << 3;
        QTest::newRow("whole") << QStringList{u"--shard"_s, u"0/1"_s} << QString() << 0 << 1;
        QTest::newRow("index too big") << QStringList{u"--shard"_s, u"3/3"_s} << bad << 0 << 1;
        QTest::newRow("negative") << QStringList{u"--shard"_s, u"-1/3"_s} << bad << 0 << 1;
        QTest::newRow("no parts") << QStringList{u"--shard"_s, u"0/0"_s} << bad << 0 << 1;
        QTest::newRow("no count") << QStringList{u"--shard"_s, u"1"_s} << bad << 0 << 1;
        QTest::newRow("no index") << QStringList{u"--shard"_s, u"/3"_s} << bad << 0 << 1;
        QTest::newRow("words") << QStringList{u"--shard"_s, u"one/three"_s} << bad << 0 << 1;
        QTest::newRow("missing") << QStringList{u"--shard"_s} << bad << 0 << 1;
        QTest::newRow("report missing")
            << QStringList{u"--report"_s} << u"--report needs a file (- for standard output)"_s << 0
            << 1;
    }
    void shardArguments() {
        QFETCH(QStringList, args);
        QFETCH(QString, error);
        QFETCH(int, index);
        QFETCH(int, count);
        // The paths come first: a missing value must not swallow one.
        const ConvertArguments a = parseConvertArguments(QStringList{u"a.pptx"_s} + args);
        QCOMPARE(a.error, error);
        QCOMPARE(a.action, error.isEmpty() ? ConvertArguments::Action::Convert
                                           : ConvertArguments::Action::Error);
        QCOMPARE(a.shardIndex, index);
        QCOMPARE(a.shardCount, count);
    }

    // Published FNV-1a values, and UTF-8 for names beyond ASCII: the split must never change
    // between versions, or a resumed shard would take other files.
    void shardHashIsFnv1aOfUtf8_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<quint64>("hash");
        QTest::newRow("empty") << QString() << quint64(0xcbf29ce484222325ULL);
        QTest::newRow("a") << u"a"_s << quint64(0xaf63dc4c8601ec8cULL);
        QTest::newRow("foobar") << u"foobar"_s << quint64(0x85944171f73967e8ULL);
        QTest::newRow("e acute") << u"\u00e9"_s << quint64(0x0ac21707b7181e01ULL);
        QTest::newRow("path") << u"a/x.pptx"_s << quint64(0xdaadfda9fcca1c8bULL);
    }
    void shardHashIsFnv1aOfUtf8() {
        QFETCH(QString, key);
        QFETCH(quint64, hash);
        QCOMPARE(shardHash(key), hash);
        QCOMPARE(shardOf(key, 7), int(hash % 7));
    }

    // A result is up to date only when it records that it was made from this very source (its
    // key, size and modification time); its own time says nothing.
    void upToDate_data() {
        QTest::addColumn<QString>("output"); // "" for none, "=" for the source itself
        QTest::addColumn<QString>("record"); // what the result records, against the source
        QTest::addColumn<int>("age");        // of the output against the source, in seconds
        QTest::addColumn<int>("state");
        QTest::newRow("made from it")
            << u"x.ppt"_s << u"same"_s << 10 << int(ResultState::UpToDate);
        QTest::newRow("made from it, older than it")
            << u"x.ppt"_s << u"same"_s << -10 << int(ResultState::UpToDate);
        QTest::newRow("newer, no record")
            << u"x.ppt"_s << QString() << 10 << int(ResultState::NoRecord);
        QTest::newRow("made from another file")
            << u"x.ppt"_s << u"other key"_s << 10 << int(ResultState::OtherSource);
        QTest::newRow("the file grew since")
            << u"x.ppt"_s << u"other size"_s << 10 << int(ResultState::SourceChanged);
        QTest::newRow("the file was replaced by an older one")
            << u"x.ppt"_s << u"later time"_s << 10 << int(ResultState::SourceChanged);
        QTest::newRow("a record of another version")
            << u"x.ppt"_s << u"version 2"_s << 10 << int(ResultState::NoRecord);
        QTest::newRow("missing") << QString() << QString() << 0 << int(ResultState::Missing);
        QTest::newRow("a folder") << u"folder.ppt"_s << QString() << 10
                                  << int(ResultState::Missing);
        QTest::newRow("the source itself")
            << u"="_s << QString() << 0 << int(ResultState::SourceItself);
    }
    void upToDate() {
        QFETCH(QString, output);
        QFETCH(QString, record);
        QFETCH(int, age);
        QFETCH(int, state);
        const QString base =
            makeFolder(m_dir, u"uptodate/"_s + QLatin1String(QTest::currentDataTag()));
        const QString source = base + u"/sub/x.pptx"_s;
        QVERIFY(writeFile(source, "a deck"));
        const QDateTime made = QDateTime::currentDateTime().addSecs(-3600);
        setModified(source, made);
        QString result = output == u"="_s ? source : base + u"/x.ppt"_s;
        if (output == u"x.ppt"_s) {
            QVERIFY(writeFile(result, "a result"));
            setModified(result, made.addSecs(age));
        } else if (output == u"folder.ppt"_s) {
            QVERIFY(QDir().mkpath(result));
        }
        std::optional<SourceStamp> stamp = stampOf(source);
        QVERIFY(stamp);
        ResultOrigin origin{u"sub/x.pptx"_s, *stamp};
        if (record == u"other key"_s)
            origin.key = u"other/x.pptx"_s;
        else if (record == u"other size"_s)
            origin.stamp.size -= 1;
        else if (record == u"later time"_s)
            origin.stamp.seconds += 60;
        if (!record.isEmpty())
            QVERIFY(recordOrigin(result, origin));
        if (record == u"version 2"_s)
            QCOMPARE(::setxattr(QFile::encodeName(result).constData(), kOriginAttribute,
                                "2\nwhatever", 10, 0),
                     0);
        QCOMPARE(int(resultState(source, u"sub/x.pptx"_s, result)), state);
        if (record == u"same"_s) {
            const std::optional<ResultOrigin> back = readOrigin(result);
            QVERIFY(back);
            QCOMPARE(back->key, origin.key);
            QVERIFY(back->stamp == origin.stamp);
        }
    }

    // Keys are paths below the folder argument however it is written, and a file argument's
    // path as given; files of a folder come sorted by key.
    void keysOfArguments() {
        const QString base = makeFolder(m_dir, u"keys"_s);
        for (const QString& name : {u"tree/z.pptx"_s, u"tree/b/c.pptx"_s, u"tree/a.pptx"_s,
                                    u"tree/b/notes.txt"_s, u"single.pptx"_s})
            QVERIFY(writeFile(base + u'/' + name, "a deck"));
        const QString before = QDir::currentPath();
        QDir::setCurrent(base);
        ScriptedInteraction ui;
        const QList<BatchFile> files =
            gatherBatchFiles({u"./tree//"_s, u"single.pptx"_s}, u"pptx"_s, ui);
        QDir::setCurrent(before);
        QStringList paths, keys;
        for (const BatchFile& f : files) {
            paths << f.path;
            keys << f.key;
        }
        QCOMPARE(keys, (QStringList{u"a.pptx"_s, u"b/c.pptx"_s, u"z.pptx"_s, u"single.pptx"_s}));
        QCOMPARE(paths.value(3), base + u"/single.pptx"_s);
        for (int i = 0; i < 3; ++i)
            QCOMPARE(QFileInfo(paths[i]).canonicalFilePath(),
                     QFileInfo(base + u"/tree/"_s + keys[i]).canonicalFilePath());
        QVERIFY(ui.shown.isEmpty());
    }

    void threeShardsShareOneFolder() {
        const QString in = makeFolder(m_dir, u"three/in"_s);
        // Missing: the three processes race to make it.
        const QString out = m_dir.filePath(u"three/out/made/here"_s);
        // Two decks of one name in different shards: each shard claims every name of the batch
        // in list order, so the second one gets "x (2).ppt" in whichever process converts it.
        QString other;
        for (char c = 'b'; c <= 'z' && other.isEmpty(); ++c)
            if (shardOf(QLatin1Char(c) + u"/x.pptx"_s, 3) != shardOf(u"a/x.pptx"_s, 3))
                other = QString(QLatin1Char(c));
        QVERIFY2(!other.isEmpty(), "no folder name puts a second x.pptx in another shard");
        const QStringList good{copyFile(m_deck, in + u"/a/x.pptx"_s),
                               copyFile(m_deck, in + u'/' + other + u"/x.pptx"_s),
                               copyFile(m_deck, in + u"/Pr\u00e4sentation.pptx"_s),
                               copyFile(m_deck, in + u"/say \"hi\" \\ there.pptx"_s),
                               copyFile(m_deck, in + u"/deep/er/one.pptx"_s)};
        const QString broken = copyFile(m_broken, in + u"/broken.pptx"_s);

        std::vector<std::unique_ptr<QProcess>> shards;
        for (int k = 0; k < 3; ++k)
            shards.push_back(start({u"--yes"_s, u"--out"_s, out, u"--report"_s,
                                    m_dir.filePath(u"three/shard-%1.jsonl"_s.arg(k)), u"--shard"_s,
                                    u"%1/3"_s.arg(k), in}));
        QHash<QString, QJsonObject> bySource;
        for (int k = 0; k < 3; ++k) {
            const Run r = finish(*shards[k]);
            const ReportRows report =
                parseRows(readAll(m_dir.filePath(u"three/shard-%1.jsonl"_s.arg(k))));
            QVERIFY2(report.fault.isEmpty(), qPrintable(report.fault));
            bool hasBroken = false;
            for (const QJsonObject& row : report.rows) {
                QVERIFY2(!bySource.contains(text(row, "source")), qPrintable(text(row, "source")));
                bySource.insert(text(row, "source"), row);
                hasBroken = hasBroken || text(row, "source") == broken;
            }
            // Exit status and summary stay per process; a failed deck fails its own shard only.
            QCOMPARE(r.exitCode, hasBroken ? 1 : 0);
            const qsizetype converted = report.rows.size() - (hasBroken ? 1 : 0);
            if (report.rows.isEmpty())
                QVERIFY2(r.out.isEmpty() && r.err.contains(u"no files to convert"_s),
                         qPrintable(r.out + r.err));
            else
                QVERIFY2(r.out.startsWith(u"Converted %1 of %2 file(s)"_s.arg(converted).arg(
                             report.rows.size())),
                         qPrintable(r.out + r.err));
        }
        QCOMPARE(QSet<QString>(bySource.keyBegin(), bySource.keyEnd()),
                 QSet<QString>(good.begin(), good.end()) + QSet<QString>{broken});

        for (const QString& source : good) {
            const QJsonObject row = bySource.value(source);
            QCOMPARE(text(row, "status"), u"converted"_s);
            QVERIFY(!row.contains(u"reason"_s));
            QVERIFY(row.value(u"seconds"_s).toDouble() > 0);
            QVERIFY(row.value(u"losses"_s).isArray());
            QCOMPARE(row.value(u"losses"_s).toArray().size(), 0);
            QVERIFY2(isPowerPoint97(text(row, "output")), qPrintable(text(row, "output")));
        }
        QCOMPARE(text(bySource.value(good[0]), "output"), out + u"/x.ppt"_s);
        QCOMPARE(text(bySource.value(good[1]), "output"), out + u"/x (2).ppt"_s);
        QCOMPARE(text(bySource.value(broken), "status"), u"failed"_s);
        QVERIFY(!text(bySource.value(broken), "reason").isEmpty());
        // Each deck converted exactly once: one result each, nothing else left in the folder.
        QCOMPARE(folderListing(out),
                 (QStringList{u"Pr\u00e4sentation.ppt"_s, u"one.ppt"_s,
                              u"say \"hi\" \\ there.ppt"_s, u"x (2).ppt"_s, u"x.ppt"_s}));
    }

    void killedRunResumes() {
        const QString in = makeFolder(m_dir, u"resume/in"_s);
        const QString out = m_dir.filePath(u"resume/out"_s);
        const QString reportFile = m_dir.filePath(u"resume/report.jsonl"_s);
        QStringList sources;
        for (int i = 1; i <= 5; ++i)
            sources << copyFile(m_deck, in + u"/deck %1.pptx"_s.arg(i));
        const QStringList args{u"--yes"_s, u"--out"_s, out, u"--report"_s, reportFile, in};

        // Killed once two files have their row.
        const std::unique_ptr<QProcess> first = start(args);
        QTRY_VERIFY2_WITH_TIMEOUT(readAll(reportFile).count('\n') >= 2 ||
                                      first->state() == QProcess::NotRunning,
                                  "the first run wrote no two rows", kRunLimitMs);
        first->kill();
        first->waitForFinished(kRunLimitMs);
        const QByteArray firstReport = readAll(reportFile);
        const ReportRows killed = parseRows(firstReport);
        QVERIFY2(killed.fault.isEmpty(), qPrintable(killed.fault));
        QSet<QString> done;
        for (const QJsonObject& row : killed.rows) {
            QCOMPARE(text(row, "status"), u"converted"_s);
            done << text(row, "source");
        }
        QVERIFY2(done.size() >= 2 && done.size() < sources.size(),
                 qPrintable(u"%1 file(s) converted before the kill"_s.arg(done.size())));

        // A source changed after its result was written is converted again; the other results
        // stay as they are (a new save would be a new file).
        const QString changed = *done.constBegin();
        const QString changedOutput =
            out + u'/' + QFileInfo(changed).completeBaseName() + u".ppt"_s;
        setModified(changed, QFileInfo(changedOutput).lastModified().addSecs(60));
        QHash<QString, quint64> kept;
        for (const QString& source : done)
            if (source != changed)
                kept.insert(source,
                            inodeOf(out + u'/' + QFileInfo(source).completeBaseName() + u".ppt"_s));

        const std::unique_ptr<QProcess> second = start(args + QStringList{u"--skip-up-to-date"_s});
        const Run r = finish(*second);
        QCOMPARE(r.exitCode, 0);
        const QByteArray allRows = readAll(reportFile);
        QVERIFY2(allRows.startsWith(firstReport), "the first run's rows were not kept");
        const ReportRows resumed = parseRows(allRows.mid(firstReport.size()));
        QVERIFY2(resumed.fault.isEmpty(), qPrintable(resumed.fault));
        QCOMPARE(resumed.rows.size(), sources.size());
        QSet<QString> seen;
        for (const QJsonObject& row : resumed.rows) {
            const QString source = text(row, "source");
            seen << source;
            const QString output = out + u'/' + QFileInfo(source).completeBaseName() + u".ppt"_s;
            QCOMPARE(text(row, "output"), output);
            QVERIFY(isPowerPoint97(output));
            if (kept.contains(source)) {
                QCOMPARE(text(row, "status"), u"skipped"_s);
                QCOMPARE(text(row, "reason"), u"up to date"_s);
                QCOMPARE(inodeOf(output), kept.value(source));
            } else {
                QCOMPARE(text(row, "status"), u"converted"_s);
            }
        }
        QCOMPARE(seen, QSet<QString>(sources.begin(), sources.end()));
        const qsizetype converted = sources.size() - kept.size();
        const QStringList lines = r.out.split(u'\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.value(0), u"Converted %1 of %1 file(s)."_s.arg(converted));
        QCOMPARE(lines.value(lines.size() - 1),
                 u"%1 file(s) skipped as up to date."_s.arg(kept.size()));
    }

    // A report that cannot be written makes the run fail: a batch whose rows were lost is not
    // reported as done.
    void unwritableReportFailsTheRun() {
        const QString base = makeFolder(m_dir, u"unwritable"_s);
        const QString source = base + u"/x.pptx"_s;
        QVERIFY(writeFile(source, "a deck"));
        QVERIFY(writeFile(base + u"/x.ppt"_s, "its result"));
        setModified(source, QDateTime::currentDateTime().addSecs(-60));
        QVERIFY(recordOrigin(base + u"/x.ppt"_s, {u"x.pptx"_s, *stampOf(source)}));
        const std::unique_ptr<QProcess> p =
            start({u"--skip-up-to-date"_s, u"--report"_s, u"/dev/full"_s, base});
        const Run r = finish(*p);
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.err.contains(u"cannot write the report to /dev/full"_s), qPrintable(r.err));
        QVERIFY2(r.out.startsWith(u"Converted 0 of 0 file(s)."_s), qPrintable(r.out));
    }

    // The same tree under three paths: itself, a copy elsewhere named relatively, and a link to
    // it. Every result is there and up to date, so the runs only sort files into shards; their
    // reports show the split.
    void splitDoesNotDependOnMountPoint() {
        const QString base = makeFolder(m_dir, u"mounts"_s);
        const QStringList names{u"a.pptx"_s,     u"b/c.pptx"_s, u"b/d/e.pptx"_s,
                                u"f.pptx"_s,     u"g/h.pptx"_s, u"i.pptx"_s,
                                u"j/k/l.pptx"_s, u"m.pptx"_s,   u"n/o.pptx"_s};
        const QString tree = base + u"/one/tree"_s;
        const QString copy = base + u"/other/place/tree"_s;
        const QDateTime made = QDateTime::currentDateTime().addSecs(-3600);
        for (const QString& root : {tree, copy}) {
            for (const QString& name : names) {
                const QString source = root + u'/' + name;
                const QString result = source.chopped(5) + u".ppt"_s;
                QVERIFY(writeFile(source, "a deck"));
                QVERIFY(writeFile(result, "its result"));
                setModified(source, made);
                setModified(result, made.addSecs(10));
                QVERIFY(recordOrigin(result, {name, *stampOf(source)}));
            }
        }
        const QString link = base + u"/link"_s;
        QVERIFY(QFile::link(tree, link));

        struct Root {
            QString argument;
            QString workingFolder;
            QString prefix; // of the sources in the report
            bool toStandardOutput;
        };
        const QList<Root> roots{{tree, QString(), tree + u'/', false},
                                {u"place/tree/"_s, base + u"/other"_s, copy + u'/', false},
                                {link, QString(), link + u'/', true}};
        QList<QList<QSet<QString>>> splits;
        for (const Root& root : roots) {
            QList<QSet<QString>> split;
            for (int k = 0; k < 3; ++k) {
                const QString reportFile =
                    base + u"/report-%1-%2.jsonl"_s.arg(splits.size()).arg(k);
                const std::unique_ptr<QProcess> p = start(
                    {u"--beside"_s, u"--skip-up-to-date"_s, u"--shard"_s, u"%1/3"_s.arg(k),
                     u"--report"_s, root.toStandardOutput ? u"-"_s : reportFile, root.argument},
                    root.workingFolder);
                const Run r = finish(*p);
                QCOMPARE(r.exitCode, 0);
                const ReportRows report =
                    parseRows(root.toStandardOutput ? r.out.toUtf8() : readAll(reportFile));
                QVERIFY2(report.fault.isEmpty(), qPrintable(report.fault));
                QStringList keys;
                for (const QJsonObject& row : report.rows) {
                    QCOMPARE(text(row, "status"), u"skipped"_s);
                    QVERIFY(text(row, "source").startsWith(root.prefix));
                    keys << text(row, "source").mid(root.prefix.size());
                }
                // In the order of their paths, not the order the file system lists them in.
                QStringList sorted = keys;
                sorted.sort();
                QCOMPARE(keys, sorted);
                split << QSet<QString>(keys.begin(), keys.end());
                // Nothing but rows on standard output; the summary went to standard error.
                if (root.toStandardOutput && !keys.isEmpty())
                    QVERIFY2(r.err.contains(u"Converted 0 of 0 file(s).\n%1 file(s) skipped as "
                                            u"up to date.\n"_s.arg(keys.size())),
                             qPrintable(r.err));
            }
            splits << split;
        }
        QCOMPARE(splits[1], splits[0]);
        QCOMPARE(splits[2], splits[0]);
        // Every file in exactly one shard, and the shards really split.
        QSet<QString> all;
        int nonEmpty = 0;
        for (const QSet<QString>& keys : std::as_const(splits[0])) {
            QVERIFY(!all.intersects(keys));
            all += keys;
            nonEmpty += keys.isEmpty() ? 0 : 1;
        }
        QCOMPARE(all, QSet<QString>(names.begin(), names.end()));
        QVERIFY(nonEmpty >= 2);
        // And as the documented hash says.
        for (int k = 0; k < 3; ++k)
            for (const QString& key : std::as_const(splits[0][k]))
                QCOMPARE(shardOf(key, 3), k);
    }

    // A resumed run takes a result as up to date only when it was made from this very deck:
    // after a deck of a shared name is removed, after a deck with an older time joins the batch,
    // and after a deck is replaced by an older one, every result holds its own deck.
    void resumedResultsHoldTheirOwnDecks() {
        const QString in = makeFolder(m_dir, u"own/in"_s);
        const QString out = m_dir.filePath(u"own/out"_s);
        const QString reportFile = m_dir.filePath(u"own/report.jsonl"_s);
        const QString first = copyFile(m_marked[u"Deck Alpha"_s], in + u"/sub1/a.pptx"_s);
        const QString second = copyFile(m_marked[u"Deck Bravo"_s], in + u"/sub2/a.pptx"_s);
        const QStringList args{
            u"--yes"_s, u"--skip-up-to-date"_s, u"--out"_s, out, u"--report"_s, reportFile, in};
        // Each step: what to change, then for each source present its output and its deck.
        Run r = runConvert(args);
        QCOMPARE(r.exitCode, 0);
        QVERIFY(holdsText(out + u"/a.ppt"_s, u"Deck Alpha"_s));
        QVERIFY(holdsText(out + u"/a (2).ppt"_s, u"Deck Bravo"_s));

        auto rowsFrom = [&](qsizetype offset) {
            const ReportRows rows = parseRows(readAll(reportFile).mid(offset));
            [&] { QVERIFY2(rows.fault.isEmpty(), qPrintable(rows.fault)); }();
            QHash<QString, QJsonObject> bySource;
            for (const QJsonObject& row : rows.rows)
                bySource.insert(text(row, "source"), row);
            return bySource;
        };

        // The first deck goes: the second now takes the plain name, whose result was the
        // first deck's.
        QVERIFY(QFile::remove(first));
        qsizetype offset = readAll(reportFile).size();
        r = runConvert(args);
        QCOMPARE(r.exitCode, 0);
        QHash<QString, QJsonObject> rows = rowsFrom(offset);
        QCOMPARE(rows.size(), 1);
        QCOMPARE(text(rows[second], "status"), u"converted"_s);
        QCOMPARE(text(rows[second], "output"), out + u"/a.ppt"_s);
        QCOMPARE(text(rows[second], "reason"), u"its result was made from another file"_s);
        QVERIFY(holdsText(out + u"/a.ppt"_s, u"Deck Bravo"_s));

        // A deck with a time long past joins before it in the order.
        const QString joined = copyFile(m_marked[u"Deck Charlie"_s], in + u"/sub0/a.pptx"_s);
        setModified(joined, QDateTime(QDate(2001, 2, 3), QTime(4, 5)));
        offset = readAll(reportFile).size();
        r = runConvert(args);
        QCOMPARE(r.exitCode, 0);
        rows = rowsFrom(offset);
        QCOMPARE(text(rows[joined], "status"), u"converted"_s);
        QCOMPARE(text(rows[joined], "output"), out + u"/a.ppt"_s);
        // Its name is "a (2).ppt" again, which the first run made from it.
        QCOMPARE(text(rows[second], "status"), u"skipped"_s);
        QCOMPARE(text(rows[second], "output"), out + u"/a (2).ppt"_s);
        QVERIFY(holdsText(out + u"/a.ppt"_s, u"Deck Charlie"_s));
        QVERIFY(holdsText(out + u"/a (2).ppt"_s, u"Deck Bravo"_s));

        // A deck replaced by an older one of another content: its result is made again; the
        // other stays as it is.
        QVERIFY(QFile::remove(second));
        copyFile(m_marked[u"Deck Alpha"_s], second);
        setModified(second, QDateTime(QDate(2000, 1, 1), QTime(0, 0)));
        const quint64 kept = inodeOf(out + u"/a.ppt"_s);
        offset = readAll(reportFile).size();
        r = runConvert(args);
        QCOMPARE(r.exitCode, 0);
        rows = rowsFrom(offset);
        QCOMPARE(text(rows[second], "status"), u"converted"_s);
        QCOMPARE(text(rows[second], "reason"), u"the file changed after its result was made"_s);
        QCOMPARE(text(rows[joined], "status"), u"skipped"_s);
        QCOMPARE(inodeOf(out + u"/a.ppt"_s), kept);
        QVERIFY(holdsText(out + u"/a.ppt"_s, u"Deck Charlie"_s));
        QVERIFY(holdsText(out + u"/a (2).ppt"_s, u"Deck Alpha"_s));

        // And with nothing changed, nothing is converted.
        offset = readAll(reportFile).size();
        r = runConvert(args);
        QCOMPARE(r.exitCode, 0);
        rows = rowsFrom(offset);
        QCOMPARE(rows.size(), 2);
        for (const QJsonObject& row : std::as_const(rows))
            QCOMPARE(text(row, "status"), u"skipped"_s);
    }

    // A report whose last line a stopped run left unfinished: the next run cuts it off and says
    // so, and every line parses again, so that the README's merge commands work.
    void partialReportLineIsCutOff() {
        const QString base = makeFolder(m_dir, u"partial"_s);
        const QString source = base + u"/decks/x.pptx"_s;
        QVERIFY(writeFile(source, "a deck"));
        QVERIFY(writeFile(base + u"/decks/x.ppt"_s, "its result"));
        QVERIFY(recordOrigin(base + u"/decks/x.ppt"_s, {u"x.pptx"_s, *stampOf(source)}));
        const QString reportFile = base + u"/reports/shard-0.jsonl"_s;
        const QByteArray whole = "{\"source\":\"/d/a.pptx\",\"output\":\"/o/a.ppt\",\"status\":"
                                 "\"converted\",\"seconds\":0.5,\"losses\":[]}\n";
        const QByteArray partial = "{\"source\":\"/d/b.pptx\",\"output\":\"/o/b.p";
        QVERIFY(writeFile(reportFile, whole + partial));

        const Run r =
            runConvert({u"--skip-up-to-date"_s, u"--report"_s, reportFile, base + u"/decks"_s});
        QCOMPARE(r.exitCode, 0);
        QVERIFY2(r.err.contains(u"the last line of %1 was unfinished"_s.arg(reportFile)) &&
                     r.err.contains(QString::fromUtf8(partial)),
                 qPrintable(r.err));
        const QByteArray report = readAll(reportFile);
        QVERIFY(report.startsWith(whole));
        QVERIFY(report.endsWith('\n'));
        const ReportRows rows = parseRows(report);
        QVERIFY2(rows.fault.isEmpty(), qPrintable(rows.fault));
        QCOMPARE(rows.rows.size(), 2);
        QCOMPARE(text(rows.rows[1], "source"), source);
        QCOMPARE(text(rows.rows[1], "status"), u"skipped"_s);

        // The README's merge, with its own variable set as it says.
        QProcess sh;
        QProcessEnvironment env = environment();
        env.insert(u"DEST"_s, base);
        sh.setProcessEnvironment(env);
        sh.setWorkingDirectory(base);
        sh.start(u"/bin/sh"_s, {u"-c"_s, readmeBlock(u"### Merging the reports"_s)});
        const Run merged = finish(sh);
        QCOMPARE(merged.exitCode, 0);
        QCOMPARE(parseRows(readAll(base + u"/latest.jsonl"_s)).rows.size(), 2);
    }

    // Two shards started at once, each in a PID and UTS namespace of its own as on two hosts,
    // into one output folder: neither sweeps away the other's save folders, every deck converts.
    void twoHostsShareOneFolder() {
        if (::geteuid() != 0)
            QSKIP("making PID namespaces takes root (the tests run as root in CI)");
        const QString in = makeFolder(m_dir, u"hosts/in"_s);
        const QString out = makeFolder(m_dir, u"hosts/out"_s);
        QStringList sources;
        for (int i = 1; i <= 12; ++i)
            sources << copyFile(m_deck, in + u"/deck %1.pptx"_s.arg(i, 2, 10, QLatin1Char('0')));
        std::vector<std::unique_ptr<QProcess>> shards;
        for (int k = 0; k < 2; ++k) {
            auto p = std::make_unique<QProcess>();
            p->setProcessEnvironment(environment());
            p->setStandardInputFile(QProcess::nullDevice());
            // The first process of a new namespace gets number 1, the next 2, ...: the second
            // shard spends a hundred numbers first, so that each shard's number is one that no
            // process has in the other's namespace, as between hosts.
            p->start(
                u"unshare"_s,
                {u"--pid"_s,
                 u"--uts"_s,
                 u"--fork"_s,
                 u"--"_s,
                 u"/bin/sh"_s,
                 u"-c"_s,
                 u"i=0; while [ $i -lt $1 ]; do /bin/true; i=$((i + 1)); done; shift; \"$@\""_s,
                 u"sh"_s,
                 QString::number(100 * k),
                 qEnvironmentVariable("ORVALIS_PROGRAM_DIR") + u"/orvalis-convert"_s,
                 u"--yes"_s,
                 u"--jobs"_s,
                 u"2"_s,
                 u"--out"_s,
                 out,
                 u"--report"_s,
                 m_dir.filePath(u"hosts/shard-%1.jsonl"_s.arg(k)),
                 u"--shard"_s,
                 u"%1/2"_s.arg(k),
                 in});
            shards.push_back(std::move(p));
        }
        QSet<QString> converted;
        for (int k = 0; k < 2; ++k) {
            const Run r = finish(*shards[k]);
            QVERIFY2(r.exitCode == 0, qPrintable(r.out + r.err));
            const ReportRows report =
                parseRows(readAll(m_dir.filePath(u"hosts/shard-%1.jsonl"_s.arg(k))));
            QVERIFY2(report.fault.isEmpty(), qPrintable(report.fault));
            for (const QJsonObject& row : report.rows) {
                QVERIFY2(text(row, "status") == u"converted"_s, qPrintable(text(row, "reason")));
                converted << text(row, "source");
            }
        }
        QCOMPARE(converted, QSet<QString>(sources.begin(), sources.end()));
        for (const QString& source : sources)
            QVERIFY(isPowerPoint97(out + u'/' + QFileInfo(source).completeBaseName() + u".ppt"_s));
        QCOMPARE(saveFoldersIn(out), QStringList());
    }

    // SIGTERM (what schedulers send first) and SIGINT (Ctrl-C) while a file is being saved: the
    // run stops in order. It says what was done, ends with 128 + the signal, leaves no private
    // folder and no engine, and has written a whole row for each file that ended.
    void stopSignals_data() {
        QTest::addColumn<int>("signal");
        QTest::addColumn<int>("jobs");
        QTest::addColumn<int>("status");
        QTest::newRow("SIGTERM, one engine") << int(SIGTERM) << 1 << 143;
        QTest::newRow("SIGINT, two engines") << int(SIGINT) << 2 << 130;
        QTest::newRow("SIGHUP, one engine") << int(SIGHUP) << 1 << 129;
    }
    void stopSignals() {
        QFETCH(int, signal);
        QFETCH(int, jobs);
        QFETCH(int, status);
        const QString base = makeFolder(m_dir, u"stop/"_s + QLatin1String(QTest::currentDataTag()));
        const QString in =
            makeFolder(m_dir, u"stop/"_s + QLatin1String(QTest::currentDataTag()) + u"/in"_s);
        const QString out = base + u"/out"_s;
        const QString reportFile = base + u"/report.jsonl"_s;
        constexpr int kFiles = 8;
        for (int i = 1; i <= kFiles; ++i)
            copyFile(m_deck, in + u"/deck %1.pptx"_s.arg(i));
        const std::unique_ptr<QProcess> p = start({u"--yes"_s, u"--jobs"_s, QString::number(jobs),
                                                   u"--out"_s, out, u"--report"_s, reportFile, in});
        // Once a file has its row and another is being saved.
        QList<qint64> engines;
        QElapsedTimer waited;
        waited.start();
        while (p->state() != QProcess::NotRunning && waited.elapsed() < kRunLimitMs) {
            if (readAll(reportFile).count('\n') >= 1 && !saveFoldersIn(out).isEmpty()) {
                engines = engineProcessesOf(p->processId());
                ::kill(pid_t(p->processId()), signal);
                break;
            }
            QThread::msleep(2);
        }
        QVERIFY2(!engines.isEmpty(), "no save was seen under way");
        const Run r = finish(*p);
        QCOMPARE(r.exitCode, status);

        const ReportRows rows = parseRows(readAll(reportFile));
        QVERIFY2(rows.fault.isEmpty(), qPrintable(rows.fault));
        QVERIFY(rows.rows.size() >= 1 && rows.rows.size() < kFiles);
        for (const QJsonObject& row : rows.rows) {
            QCOMPARE(text(row, "status"), u"converted"_s);
            QVERIFY(isPowerPoint97(text(row, "output")));
        }
        const QStringList lines = r.err.split(u'\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.value(lines.size() - 1),
                 u"orvalis-convert: stopped after %1 of %2 files: %1 converted, 0 failed"_s
                     .arg(rows.rows.size())
                     .arg(kFiles));
        // Only the files that ended have a result; no half-saved one, no private folder.
        QCOMPARE(QDir(out).entryList(QDir::Files).size(), rows.rows.size());
        QCOMPARE(saveFoldersIn(out), QStringList());
        for (const qint64 engine : std::as_const(engines))
            QTRY_VERIFY2_WITH_TIMEOUT(!processRuns(engine), "an engine outlived the run", 10000);

        // The run that follows finishes the batch.
        const Run resumed = runConvert({u"--yes"_s, u"--skip-up-to-date"_s, u"--out"_s, out, in});
        QCOMPARE(resumed.exitCode, 0);
        QCOMPARE(QDir(out).entryList(QDir::Files).size(), kFiles);
    }

    // On a terminal, the progress line that rewrites itself is ended before the summary and
    // the stop line, so that the shell's prompt starts on a clean line.
    void stopOnATerminalEndsTheProgressLine() {
        const QString in = makeFolder(m_dir, u"terminal/in"_s);
        const QString out = m_dir.filePath(u"terminal/out"_s);
        for (int i = 1; i <= 4; ++i)
            copyFile(m_deck, in + u"/deck %1.pptx"_s.arg(i));
        // A non-interactive shell starts background commands with SIGINT ignored: SIGTERM.
        const QByteArray script = "\"$0\" --yes -o \"$1\" \"$2\" & pid=$!\n"
                                  "until ls -A \"$1\" 2>/dev/null | grep -q '^\\.~orvalis-'; do\n"
                                  "    sleep 0.01\n"
                                  "done\n"
                                  "kill -TERM $pid\n"
                                  "wait $pid\n";
        QProcessEnvironment env = environment();
        env.insert(u"TERM"_s, u"xterm"_s);
        const TerminalRun r = runOnTerminal(
            u"/bin/sh"_s,
            {"-c", script,
             QFile::encodeName(qEnvironmentVariable("ORVALIS_PROGRAM_DIR") + u"/orvalis-convert"_s),
             QFile::encodeName(out), QFile::encodeName(in)},
            env.toStringList(), m_dir.path(), 80);
        QCOMPARE(r.exitCode, 143);
        const qsizetype summary = r.output.lastIndexOf("Converted ");
        QVERIFY2(summary > 0 && r.output.mid(summary - 4, 4) == "\r\033[K", r.output.constData());
        QVERIFY2(r.output.endsWith(" converted, 0 failed\n") &&
                     r.output.contains("\norvalis-convert: stopped after "),
                 r.output.constData());
        QCOMPARE(saveFoldersIn(out), QStringList());
    }

    // The README's GNU parallel recipe and report commands, as written, with job slots on this
    // machine standing in for hosts.
    void readmeParallelRecipe() {
        const QString recipe = readmeBlock(u"### GNU parallel across hosts"_s);
        const QString merge = readmeBlock(u"### Merging the reports"_s);
        QVERIFY2(recipe.contains(u"parallel"_s) && recipe.contains(u"--shard"_s),
                 qPrintable(recipe));
        QVERIFY2(merge.contains(u"jq"_s), qPrintable(merge));

        const QString work = makeFolder(m_dir, u"recipe"_s);
        const QString src = makeFolder(m_dir, u"recipe/decks in"_s);
        const QString dest = work + u"/converted out"_s;
        const QStringList good{copyFile(m_deck, src + u"/one.pptx"_s),
                               copyFile(m_deck, src + u"/sub/two.pptx"_s),
                               copyFile(m_deck, src + u"/sub/three.pptx"_s)};
        const QString broken = copyFile(m_broken, src + u"/broken.pptx"_s);

        QProcessEnvironment env = environment();
        env.insert(u"HOSTS"_s, u"2/:"_s);
        env.insert(u"SRC"_s, src);
        env.insert(u"DEST"_s, dest);
        env.insert(u"PATH"_s,
                   qEnvironmentVariable("ORVALIS_PROGRAM_DIR") + u':' + env.value(u"PATH"_s));
        auto shell = [&](const QString& script) {
            QProcess sh;
            sh.setProcessEnvironment(env);
            sh.setWorkingDirectory(work);
            sh.setStandardInputFile(QProcess::nullDevice());
            sh.start(u"/bin/sh"_s, {u"-c"_s, script});
            return finish(sh);
        };
        // parallel's status counts the jobs that failed: the shard with the bad deck.
        const Run converted = shell(recipe);
        QCOMPARE(converted.exitCode, 1);
        const Run r = shell(merge);
        QCOMPARE(r.exitCode, 0);

        for (const QString& source : good)
            QVERIFY2(isPowerPoint97(dest + u'/' + QFileInfo(source).completeBaseName() + u".ppt"_s),
                     qPrintable(source + u'\n' + converted.err));
        const ReportRows latest = parseRows(readAll(work + u"/latest.jsonl"_s));
        QVERIFY2(latest.fault.isEmpty(), qPrintable(latest.fault));
        QHash<QString, QString> status;
        for (const QJsonObject& row : latest.rows)
            status.insert(text(row, "source"), text(row, "status"));
        QCOMPARE(status.size(), latest.rows.size());
        QCOMPARE(status, (QHash<QString, QString>{{good[0], u"converted"_s},
                                                  {good[1], u"converted"_s},
                                                  {good[2], u"converted"_s},
                                                  {broken, u"failed"_s}}));
        // The failure listing names the bad deck and nothing else.
        const QStringList listed = r.out.split(u'\n', Qt::SkipEmptyParts);
        QCOMPARE(listed.size(), 1);
        QVERIFY2(listed[0].startsWith(broken + u": "_s) && listed[0].size() > broken.size() + 2,
                 qPrintable(r.out));
    }
};

QTEST_GUILESS_MAIN(TestBatches)
#include "tst_batches.moc"
