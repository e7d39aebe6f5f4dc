// The README's Slurm script, as written, on a one-node Slurm cluster that the test starts by
// hand (tests/cli/slurm-cluster.sh: munged, slurmctld and slurmd, every file in a folder of the
// test) and stops again: every deck converted once, the merged report naming each deck once,
// and a task cancelled part way and submitted again on its own finishing its shard.
#include "engine/Engine.h"
#include "engine/EnginePool.h"
#include "mkdeck/DeckBuilder.h"
#include "support/EngineFixtures.h"
#include "support/OleFile.h"
#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <sys/stat.h>
#include <unistd.h>

using namespace orv;
using namespace orv::test;
using namespace Qt::StringLiterals;

namespace {

constexpr int kWaitMs = 600000;
constexpr int kShards = 4;
constexpr int kDecks = 20;

// Result of one child process: exitCode stays -1 when the process was killed for running past
// kWaitMs, and becomes -2 when it crashed, so neither can be mistaken for a real exit code.
struct Run {
    int exitCode = -1;
    QString out;
    QString err;
};

// Reads a JSON Lines file as one object per non-empty line. A line that is not a JSON object is
// stored in *fault, with the last such line winning, and is still appended as an empty object, so
// row counts include it. Callers must pass a non-null fault and check it afterwards.
QList<QJsonObject> rowsOf(const QString& path, QString* fault) {
    QList<QJsonObject> rows;
    for (const QByteArray& line : readAll(path).split('\n')) {
        // Blank lines are skipped, including the empty piece that split leaves after the final
        // newline.
        if (line.isEmpty())
            continue;
        const QJsonDocument doc = QJsonDocument::fromJson(line);
        if (!doc.isObject())
            *fault = QString::fromUtf8(line);
        rows << doc.object();
    }
    return rows;
}

} // namespace

// Qt Test runs the private slots in declaration order, and cancelledTaskSubmittedAgain relies on
// the reports and converted files that everyShardOfTheArray leaves in the shared temporary folder.
class TestSlurm : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // Folder given to the cluster script: slurm.conf and the log/ subfolder live here.
    QString m_cluster;
    // Set as soon as the start script has run, even if it failed, so cleanupTestCase still stops
    // whatever part of the cluster came up.
    bool m_started = false;
    QString m_in;
    QString m_out;
    QString m_script;

    // Every Slurm command and the script itself see the test's own slurm.conf, and find programs
    // in ORVALIS_PROGRAM_DIR before any others on PATH.
    QProcessEnvironment environment() const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"SLURM_CONF"_s, m_cluster + u"/slurm.conf"_s);
        env.insert(u"PATH"_s,
                   qEnvironmentVariable("ORVALIS_PROGRAM_DIR") + u':' + env.value(u"PATH"_s));
        return env;
    }

    // Runs a program in the test folder with stdin on the null device, so a child that reads input
    // sees end of file instead of waiting. On timeout the child is killed and reaped, and the Run
    // has exitCode -1, no output and the reason in err.
    Run run(const QString& program, const QStringList& arguments,
            const QProcessEnvironment& env) const {
        QProcess p;
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(m_dir.path());
        p.setStandardInputFile(QProcess::nullDevice());
        p.start(program, arguments);
        Run r;
        if (!p.waitForFinished(kWaitMs)) {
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
    Run run(const QString& program, const QStringList& arguments) const {
        return run(program, arguments, environment());
    }

    QString clusterScript() const {
        return qEnvironmentVariable("ORVALIS_SOURCE_DIR") + u"/tests/cli/slurm-cluster.sh"_s;
    }

    // The last 2000 bytes of each daemon's log, appended to failure messages so a broken cluster
    // can be diagnosed from the test output alone.
    QString logs() const {
        return QString::fromUtf8(readAll(m_cluster + u"/log/slurmctld.log"_s).right(2000) +
                                 readAll(m_cluster + u"/log/slurmd.log"_s).right(2000));
    }

    // Submits the script for the array indices `array`; the job's number.
    QString submit(const QString& array) {
        // --parsable prints the job id, optionally followed by ";cluster", and section keeps the
        // part before ';'. The %a pattern gives each task its own task-<index>.out in the test
        // folder. A failed sbatch yields an empty string.
        const Run r =
            run(u"sbatch"_s, {u"--parsable"_s, u"--array="_s + array,
                              u"--output="_s + m_dir.filePath(u"task-%a.out"_s), m_script});
        if (r.exitCode != 0)
            return QString();
        return r.out.trimmed().section(u';', 0, 0);
    }

    // The state of each task of the job, by array index, once none is pending or running.
    QHash<int, QString> waitForJob(const QString& job) {
        // Polls scontrol every 500 ms; -o puts each array task on its own line. For example, a
        // line containing "JobState=COMPLETED ... ArrayTaskId=2" gives states[2] == "COMPLETED".
        // After kWaitMs without a finished job, an empty hash is returned.
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < kWaitMs) {
            const Run r = run(u"scontrol"_s, {u"-o"_s, u"show"_s, u"job"_s, job});
            QHash<int, QString> states;
            // A failing scontrol counts as still active, so a job that is not yet visible is
            // polled again instead of being reported.
            bool active = r.exitCode != 0;
            for (const QString& line : r.out.split(u'\n', Qt::SkipEmptyParts)) {
                const QString state = line.section(u"JobState="_s, 1).section(u' ', 0, 0);
                const int index = line.section(u"ArrayTaskId="_s, 1).section(u' ', 0, 0).toInt();
                states.insert(index, state);
                active = active || state == u"PENDING"_s || state == u"RUNNING"_s ||
                         state == u"CONFIGURING"_s || state == u"COMPLETING"_s;
            }
            // Requires at least one task line, so empty output is never taken for a finished job.
            if (!active && !states.isEmpty())
                return states;
            QThread::msleep(500);
        }
        return {};
    }

    // The merged report, as the README makes it: each source's latest row.
    QHash<QString, QJsonObject> merged() {
        // The lambdas let QCOMPARE and QVERIFY, which return from a void function, be used inside
        // one that returns a value. A failure is recorded but merged carries on and still returns
        // the rows. A source that appears twice in latest.jsonl is a failure.
        QProcessEnvironment env = environment();
        env.insert(u"DEST"_s, m_out);
        const Run r = run(u"/bin/sh"_s, {u"-c"_s, readmeBlock(u"### Merging the reports"_s)}, env);
        [&] { QCOMPARE(r.exitCode, 0); }();
        QString fault;
        QHash<QString, QJsonObject> latest;
        for (const QJsonObject& row : rowsOf(m_dir.filePath(u"latest.jsonl"_s), &fault)) {
            const QString source = row.value(u"source"_s).toString();
            [&] { QVERIFY2(!latest.contains(source), qPrintable(source)); }();
            latest.insert(source, row);
        }
        [&] { QVERIFY2(fault.isEmpty(), qPrintable(fault)); }();
        return latest;
    }

    // DEST must hold exactly one PowerPoint 97 file per deck and no leftover ".~orvalis-*" entry.
    // Each deck's latest row must be converted or skipped, because the second slot reruns a shard
    // after the first run's outputs exist.
    void checkEveryDeckConverted() {
        const QHash<QString, QJsonObject> latest = merged();
        QCOMPARE(latest.size(), kDecks);
        for (int i = 1; i <= kDecks; ++i) {
            const QString source = m_in + u"/deck %1.pptx"_s.arg(i);
            QVERIFY2(latest.contains(source), qPrintable(source));
            // Skipped: converted by an earlier run, and up to date.
            const QString status = latest[source].value(u"status"_s).toString();
            QVERIFY2(status == u"converted"_s || status == u"skipped"_s, qPrintable(status));
            QVERIFY(isPowerPoint97(m_out + u"/deck %1.ppt"_s.arg(i)));
        }
        // Only plain files are counted, so the reports subfolder is not counted, but any stray
        // file is.
        QCOMPARE(QDir(m_out).entryList(QDir::Files).size(), kDecks);
        QCOMPARE(QDir(m_out).entryList({u".~orvalis-*"_s}, QDir::AllEntries | QDir::Hidden),
                 QStringList());
    }

private slots:
    void initTestCase() {
        if (::geteuid() != 0)
            QSKIP("the Slurm daemons run as root (the tests run as root in CI)");
        for (const char* program : {"munged", "slurmctld", "slurmd", "sbatch"})
            QVERIFY2(!QStandardPaths::findExecutable(QLatin1String(program),
                                                     {u"/usr/sbin"_s, u"/usr/bin"_s})
                          .isEmpty(),
                     "Slurm is not installed: ./build.sh test installs slurm-wlm and munge");
        // munged must pass through every folder above its socket.
        QVERIFY(::chmod(QFile::encodeName(m_dir.path()).constData(), 0755) == 0);
        m_cluster = makeFolder(m_dir, u"cluster"_s);
        // Always even and between 20000 and 39998. For example, pid 12345 gives 20000 + 2345 * 2 =
        // 24690, so runs whose pids differ modulo 10000 get different ports.
        const int port = 20000 + int(QCoreApplication::applicationPid() % 10000) * 2;
        const Run started =
            run(u"/bin/sh"_s, {clusterScript(), u"start"_s, m_cluster, QString::number(port)});
        // Set before the exit code is checked, so cleanup also stops a cluster that started only
        // in part.
        m_started = true;
        QVERIFY2(started.exitCode == 0, qPrintable(started.err + logs()));

        m_in = makeFolder(m_dir, u"decks"_s);
        m_out = m_dir.filePath(u"converted"_s);
        {
            // The block ends the pool and its engine once the first deck is built. Decks 2 to
            // kDecks are byte copies of it.
            EnginePool pool(testEngineOptions());
            const std::shared_ptr<Engine> engine = pool.start();
            mkdeck::buildDeck(*engine, fixtureDeckDescription(), m_in + u"/deck 1.pptx"_s);
        }
        for (int i = 2; i <= kDecks; ++i)
            copyFile(m_in + u"/deck 1.pptx"_s, m_in + u"/deck %1.pptx"_s.arg(i));

        // The README's script with the shard count and the two folders of this test.
        QString script = readmeBlock(u"### Slurm job array"_s);
        // Each line must appear verbatim in the README block, or the test fails and prints the
        // script. ours[i] replaces lines[i], and the single quotes keep the shell from splitting
        // or expanding the test's paths.
        const QStringList lines{u"SHARDS=16\n"_s, u"SRC=/shared/decks\n"_s,
                                u"DEST=/shared/converted\n"_s};
        const QStringList ours{u"SHARDS=%1\n"_s.arg(kShards), u"SRC='%1'\n"_s.arg(m_in),
                               u"DEST='%1'\n"_s.arg(m_out)};
        for (qsizetype i = 0; i < lines.size(); ++i) {
            QVERIFY2(script.contains(lines[i]), qPrintable(script));
            script.replace(lines[i], ours[i]);
        }
        // sbatch reads the shebang to choose the interpreter, so the block must start with it.
        QVERIFY(script.startsWith(u"#!/bin/sh\n"_s));
        m_script = m_dir.filePath(u"to-ppt.sh"_s);
        QVERIFY(writeFile(m_script, script.toUtf8()));
    }

    void cleanupTestCase() {
        if (m_started)
            run(u"/bin/sh"_s, {clusterScript(), u"stop"_s, m_cluster});
    }

    // Runs the whole array (indices 0 to kShards-1) on an empty DEST, waits until no task is
    // pending or running, and requires every task to be COMPLETED. On failure the message includes
    // that task's output.
    void everyShardOfTheArray() {
        const QString job = submit(u"0-%1"_s.arg(kShards - 1));
        QVERIFY2(!job.isEmpty(), qPrintable(logs()));
        const QHash<int, QString> states = waitForJob(job);
        QCOMPARE(states.size(), kShards);
        for (auto it = states.cbegin(); it != states.cend(); ++it)
            QVERIFY2(it.value() == u"COMPLETED"_s,
                     qPrintable(u"task %1: %2\n"_s.arg(it.key()).arg(it.value()) +
                                QString::fromUtf8(
                                    readAll(m_dir.filePath(u"task-%1.out"_s.arg(it.key()))))));
        // Every deck converted exactly once: one row in all the reports together.
        QSet<QString> seen;
        // rows counts every row and seen counts distinct sources. Both equal to kDecks means no
        // deck was converted by two shards and none was left out.
        int rows = 0;
        for (int k = 0; k < kShards; ++k) {
            QString fault;
            for (const QJsonObject& row :
                 rowsOf(m_out + u"/reports/shard-%1.jsonl"_s.arg(k), &fault)) {
                ++rows;
                seen << row.value(u"source"_s).toString();
                // DEST starts empty on this run, so even a skipped row is a failure here.
                QCOMPARE(row.value(u"status"_s).toString(), u"converted"_s);
            }
            QVERIFY2(fault.isEmpty(), qPrintable(fault));
        }
        QCOMPARE(rows, kDecks);
        QCOMPARE(seen.size(), kDecks);
        checkEveryDeckConverted();
    }

    // One task is cancelled while it converts (Slurm sends SIGTERM), then submitted again on
    // its own: it takes the same shard and finishes it.
    void cancelledTaskSubmittedAgain() {
        // The shard with the most decks loses its results, so that its task has work again.
        int shard = 0;
        // Ties keep the lower shard index because the comparison is strict. At least three rows
        // are required so the task still has decks left when it is cancelled.
        QHash<int, QStringList> outputs;
        for (int k = 0; k < kShards; ++k) {
            QString fault;
            for (const QJsonObject& row :
                 rowsOf(m_out + u"/reports/shard-%1.jsonl"_s.arg(k), &fault))
                outputs[k] << row.value(u"output"_s).toString();
            if (outputs[k].size() > outputs[shard].size())
                shard = k;
        }
        QVERIFY(outputs[shard].size() >= 3);
        for (const QString& output : std::as_const(outputs[shard]))
            QVERIFY(QFile::remove(output));
        const QString report = m_out + u"/reports/shard-%1.jsonl"_s.arg(shard);
        // Rows already in the report. Polling every 20 ms until a new line appears means the rerun
        // has finished at least one deck, and the task is cancelled right then.
        const qsizetype rowsBefore = readAll(report).count('\n');

        const QString job = submit(QString::number(shard));
        QVERIFY(!job.isEmpty());
        QElapsedTimer waited;
        waited.start();
        while (readAll(report).count('\n') == rowsBefore && waited.elapsed() < kWaitMs)
            QThread::msleep(20);
        QCOMPARE(run(u"scancel"_s, {job}).exitCode, 0);
        const QHash<int, QString> cancelled = waitForJob(job);
        QCOMPARE(cancelled.value(shard), u"CANCELLED"_s);
        const QString said =
            QString::fromUtf8(readAll(m_dir.filePath(u"task-%1.out"_s.arg(shard))));
        // task-<shard>.out now holds the cancelled run's output, which must contain the
        // converter's stop message.
        QVERIFY2(said.contains(u"orvalis-convert: stopped after "_s), qPrintable(said));
        QCOMPARE(QDir(m_out).entryList({u".~orvalis-*"_s}, QDir::AllEntries | QDir::Hidden),
                 QStringList());
        // Fewer than kDecks files means at least one of the removed outputs was still missing, so
        // the cancel really came before the shard was done.
        const int left = int(QDir(m_out).entryList(QDir::Files).size());
        QVERIFY2(left < kDecks, "the task ended before it could be cancelled");

        // The same index takes the same shard. Its rows are appended to the same report, and
        // because merged keeps each source's latest row, the final check sees only one row per
        // deck.
        const QString again = submit(QString::number(shard));
        QVERIFY(!again.isEmpty());
        QCOMPARE(waitForJob(again).value(shard), u"COMPLETED"_s);
        checkEveryDeckConverted();
    }
};

// QCoreApplication only, since nothing here needs widgets.
QTEST_GUILESS_MAIN(TestSlurm)
#include "tst_slurm.moc"
