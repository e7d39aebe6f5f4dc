// How many engines convert at once: one per core as far as the free memory serves, or the
// number the user sets; within a control group (a Slurm task, a container) its limits.
#include "convert/EngineCount.h"
#include "convert/ProcessLimits.h"
#include "engine/EngineOptions.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

using namespace orv;
using namespace orv::test;
using namespace Qt::StringLiterals;

namespace {
// Tests how many engines are allowed to run at once and the per-call memory bound that goes with
// that count. The pure function engineCountFor is checked from a core count and a free-memory
// figure. readProcessLimits is checked against fake /proc and /sys/fs/cgroup trees written under a
// temporary root, covering control group versions 1 and 2 and the case with no control groups. The
// resulting ProcessLimits is then passed to engineCountWithin and
// EngineOptions::callMemoryLimitWithin. Last, the live process figures and the ORVALIS_ENGINES
// override are checked; the override test changes the environment and restores it.
constexpr qint64 GiB = qint64(1024) * 1024 * 1024;
constexpr qint64 MiB = qint64(1024) * 1024;

// Builds /proc/meminfo text from byte counts converted to kB, with MemFree fixed at 1000 kB. The
// "no control groups" row expects available to equal MemAvailable, so this shows which field is
// read.
QByteArray meminfo(qint64 total, qint64 available) {
    return "MemTotal:       " + QByteArray::number(total / 1024) +
           " kB\nMemFree:         1000 kB\nMemAvailable:   " +
           QByteArray::number(available / 1024) + " kB\n";
}
} // namespace

class TestEngineCount : public QObject {
    Q_OBJECT
private slots:
    // The rows show that the count never exceeds the cores and never falls below 1. With 8 cores
    // and 3.5 GiB free the result is 3, so memory decides. With exactly one kEngineMemoryBudget,
    // or less, the result is 1, and a zero memory figure or zero cores also gives 1.
    void fromCoresAndMemory_data() {
        QTest::addColumn<int>("cores");
        QTest::addColumn<qint64>("freeBytes");
        QTest::addColumn<int>("expected");
        QTest::newRow("cores decide") << 2 << 20 * GiB << 2;
        QTest::newRow("memory decides") << 8 << 3 * GiB + GiB / 2 << 3;
        QTest::newRow("exactly the budget") << 4 << kEngineMemoryBudget << 1;
        QTest::newRow("less than one budget") << 4 << GiB / 4 << 1;
        QTest::newRow("no memory figure") << 6 << qint64(0) << 1;
        QTest::newRow("one core") << 1 << 100 * GiB << 1;
        QTest::newRow("cores unknown") << 0 << 100 * GiB << 1;
    }
    void fromCoresAndMemory() {
        QFETCH(int, cores);
        QFETCH(qint64, freeBytes);
        QFETCH(int, expected);
        QCOMPARE(engineCountFor(cores, freeBytes), expected);
    }

    // The files a system lays out, in a folder standing for "/": each row's control groups, as
    // a Slurm task or a Kubernetes pod sees them, and what follows for the engines.
    void underControlGroups_data() {
        // The list alternates paths relative to the fake root with their contents; a trailing path
        // without contents is skipped by the loop below.
        QTest::addColumn<QStringList>("files"); // "path", "content", "path", "content", ...
        QTest::addColumn<int>("affinity");      // the processors the machine and affinity allow
        QTest::addColumn<int>("cpus");
        QTest::addColumn<qint64>("memory");
        QTest::addColumn<qint64>("available");
        QTest::addColumn<int>("engines");
        QTest::addColumn<qint64>("memoryBound");
        // Every row that has a meminfo reports a 64 GiB machine with 60 GiB available, except the
        // last row, which has no control groups.
        const QString machine = QString::fromLatin1(meminfo(64 * GiB, 60 * GiB));
        // With memory.max and cpu.max set to max, nothing is limited: cpus equal the affinity
        // (16), memory and available come from meminfo, and 16 engines result with a 16 GiB bound.
        QTest::newRow("no limits (version 2)")
            << QStringList{u"proc/meminfo"_s,
                           machine,
                           u"proc/self/cgroup"_s,
                           u"0::/user.slice/session-1.scope\n"_s,
                           u"sys/fs/cgroup/user.slice/session-1.scope/memory.max"_s,
                           u"max\n"_s,
                           u"sys/fs/cgroup/user.slice/session-1.scope/cpu.max"_s,
                           u"max 100000\n"_s}
            << 16 << 16 << 64 * GiB << 60 * GiB << 16 << 16 * GiB;
        // Available is memory.max minus memory.current plus inactive_file: 2 GiB − 512 MiB + 0 =
        // 1.5 GiB. A cpu.max quota of 150000 over 100000 gives 1.5 processors, reported as 2; one
        // engine results.
        QTest::newRow("pod of 2 GiB and 1.5 processors on a large node")
            << QStringList{u"proc/meminfo"_s,
                           machine,
                           u"proc/self/cgroup"_s,
                           u"0::/\n"_s,
                           u"sys/fs/cgroup/memory.max"_s,
                           u"2147483648\n"_s,
                           u"sys/fs/cgroup/memory.current"_s,
                           u"536870912\n"_s,
                           u"sys/fs/cgroup/memory.stat"_s,
                           u"anon 1000\ninactive_file 0\n"_s,
                           u"sys/fs/cgroup/cpu.max"_s,
                           u"150000 100000\n"_s}
            << 64 << 2 << 2 * GiB << 1536 * MiB << 1 << 1 * GiB;
        const QString task = u"sys/fs/cgroup/system.slice/slurmstepd.scope/job_5/step_0/user/"
                             u"task_0"_s;
        const QString job = u"sys/fs/cgroup/system.slice/slurmstepd.scope/job_5"_s;
        // The task's memory.max is max, so the job folder above it supplies the limit: 8 GiB − 1
        // GiB + 512 MiB inactive_file = 7.5 GiB available. The task's cpuset 2-3 gives 2
        // processors, hence 2 engines and a 2 GiB bound.
        QTest::newRow("Slurm task: the job's memory, the task's processors")
            << QStringList{u"proc/meminfo"_s,
                           machine,
                           u"proc/self/cgroup"_s,
                           u"0::/system.slice/slurmstepd.scope/job_5/step_0/user/task_0\n"_s,
                           task + u"/memory.max"_s,
                           u"max\n"_s,
                           task + u"/cpuset.cpus.effective"_s,
                           u"2-3\n"_s,
                           job + u"/memory.max"_s,
                           u"8589934592\n"_s,
                           job + u"/memory.current"_s,
                           u"1073741824\n"_s,
                           job + u"/memory.stat"_s,
                           u"inactive_file 536870912\n"_s}
            << 32 << 2 << 8 * GiB << 7 * GiB + GiB / 2 << 2 << 2 * GiB;
        // The group is at its 4 GiB limit, yet 3 GiB of inactive_file counts as free: 4 − 4 + 3 =
        // 3 GiB available, which allows 3 engines.
        QTest::newRow("file cache the group may give back counts as free")
            << QStringList{u"proc/meminfo"_s,
                           machine,
                           u"proc/self/cgroup"_s,
                           u"0::/\n"_s,
                           u"sys/fs/cgroup/memory.max"_s,
                           u"4294967296\n"_s,
                           u"sys/fs/cgroup/memory.current"_s,
                           u"4294967296\n"_s,
                           u"sys/fs/cgroup/memory.stat"_s,
                           u"inactive_file 3221225472\n"_s}
            << 8 << 8 << 4 * GiB << 3 * GiB << 3 << 1 * GiB;
        const QString v1 = u"slurm/uid_0/job_7"_s;
        // Version 1 uses a separate folder per controller. Memory: 3 GiB limit − 1 GiB usage + 0 =
        // 2 GiB available. Processors: a quota of 400000 over 100000 gives 4, cpuset 0-5 gives 6
        // and the affinity gives 8, so the smallest, 4, is used. Memory then limits the count to 2
        // engines.
        QTest::newRow("version 1 controllers")
            << QStringList{u"proc/meminfo"_s,
                           machine,
                           u"proc/self/cgroup"_s,
                           u"5:memory:/slurm/uid_0/job_7\n4:cpu,cpuacct:/slurm/uid_0/job_7\n"
                           u"2:cpuset:/slurm/uid_0/job_7\n1:name=systemd:/\n"_s,
                           u"sys/fs/cgroup/memory/"_s + v1 + u"/memory.limit_in_bytes"_s,
                           u"3221225472\n"_s,
                           u"sys/fs/cgroup/memory/"_s + v1 + u"/memory.usage_in_bytes"_s,
                           u"1073741824\n"_s,
                           u"sys/fs/cgroup/memory/"_s + v1 + u"/memory.stat"_s,
                           u"total_inactive_file 0\n"_s,
                           u"sys/fs/cgroup/cpu,cpuacct/"_s + v1 + u"/cpu.cfs_quota_us"_s,
                           u"400000\n"_s,
                           u"sys/fs/cgroup/cpu,cpuacct/"_s + v1 + u"/cpu.cfs_period_us"_s,
                           u"100000\n"_s,
                           u"sys/fs/cgroup/cpuset/"_s + v1 + u"/cpuset.effective_cpus"_s,
                           u"0-5\n"_s}
            << 8 << 4 << 3 * GiB << 2 * GiB << 2 << 1 * GiB;
        // The memory limit comes out as the machine's 64 GiB and a quota of -1 imposes nothing, so
        // the 4 processors of the affinity decide: 4 engines with a 16 GiB bound.
        QTest::newRow("version 1 without limits")
            << QStringList{u"proc/meminfo"_s,
                           machine,
                           u"proc/self/cgroup"_s,
                           u"4:memory:/\n3:cpu,cpuacct:/\n"_s,
                           u"sys/fs/cgroup/memory/memory.limit_in_bytes"_s,
                           u"9223372036854771712\n"_s,
                           u"sys/fs/cgroup/cpu,cpuacct/cpu.cfs_quota_us"_s,
                           u"-1\n"_s,
                           u"sys/fs/cgroup/cpu,cpuacct/cpu.cfs_period_us"_s,
                           u"100000\n"_s}
            << 4 << 4 << 64 * GiB << 60 * GiB << 4 << 16 * GiB;
        // Only meminfo exists: 3 processors, but 1.5 GiB available gives one engine and a 1 GiB
        // bound.
        QTest::newRow("no control groups at all")
            << QStringList{u"proc/meminfo"_s, QString::fromLatin1(meminfo(2 * GiB, GiB + GiB / 2))}
            << 3 << 3 << 2 * GiB << GiB + GiB / 2 << 1 << 1 * GiB;
    }
    // Each row gets its own temporary root, so files from one row never leak into the next; the
    // affinity count is passed in rather than read from this machine.
    void underControlGroups() {
        QFETCH(QStringList, files);
        QFETCH(int, affinity);
        QFETCH(int, cpus);
        QFETCH(qint64, memory);
        QFETCH(qint64, available);
        QFETCH(int, engines);
        QFETCH(qint64, memoryBound);
        QTemporaryDir root;
        // Steps over the list two entries at a time, creating each file's parent folders before
        // writing its contents as Latin-1.
        for (qsizetype i = 0; i + 1 < files.size(); i += 2) {
            const QString path = root.filePath(files[i]);
            QVERIFY(QDir().mkpath(QFileInfo(path).path()));
            QVERIFY(writeFile(path, files[i + 1].toLatin1()));
        }
        const ProcessLimits limits = readProcessLimits(root.path(), affinity);
        QCOMPARE(limits.cpus, cpus);
        QCOMPARE(limits.memory, memory);
        QCOMPARE(limits.available, available);
        QCOMPARE(engineCountWithin(limits), engines);
        QCOMPARE(EngineOptions::callMemoryLimitWithin(limits), memoryBound);
    }

    // This machine's own figures are read without fault.
    void thisProcess() {
        const ProcessLimits limits = processLimits();
        QVERIFY(limits.cpus >= 1 && limits.cpus <= QThread::idealThreadCount());
        QVERIFY(limits.memory > 0);
        QVERIFY(limits.available >= 0 && limits.available <= limits.memory);
    }

    // Values from 1 to 64 are taken as given. Zero, values above 64, negative values, non-numbers
    // and an empty value all make engineCount fall back to the machine's own count, which an
    // expected value of 0 stands for.
    void theUsersChoice_data() {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<int>("expected"); // 0: the machine's own count
        QTest::newRow("one") << QByteArray("1") << 1;
        QTest::newRow("five") << QByteArray("5") << 5;
        QTest::newRow("the most") << QByteArray("64") << 64;
        QTest::newRow("zero") << QByteArray("0") << 0;
        QTest::newRow("too many") << QByteArray("65") << 0;
        QTest::newRow("negative") << QByteArray("-2") << 0;
        QTest::newRow("not a number") << QByteArray("many") << 0;
        QTest::newRow("empty") << QByteArray() << 0;
    }
    void theUsersChoice() {
        QFETCH(QByteArray, value);
        QFETCH(int, expected);
        // The variable is cleared first so that machine is the count this machine gives without an
        // override, and it is cleared again at the end so later tests see no override.
        qunsetenv("ORVALIS_ENGINES");
        const int machine = engineCount();
        QVERIFY(machine >= 1 && machine <= QThread::idealThreadCount());
        qputenv("ORVALIS_ENGINES", value);
        QCOMPARE(engineCount(), expected ? expected : machine);
        qunsetenv("ORVALIS_ENGINES");
    }
};

// Runs the tests without a GUI application object.
QTEST_GUILESS_MAIN(TestEngineCount)
#include "tst_enginecount.moc"
