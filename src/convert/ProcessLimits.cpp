/*
 * Works out how many processors and how much memory this process may use: the machine's own
 * figures, tightened by its control groups. readProcessLimits reads /proc/self/cgroup below a
 * given root and passes the unified entry to readVersion2 and every other entry to readVersion1.
 * Each walks the group's folders from the innermost one up, keeping the smallest memory limit, the
 * smallest processor quota and the innermost processor set. These cap the processor count passed
 * in and the /proc/meminfo totals; processLimits supplies that count from the affinity mask.
 */
#include "convert/ProcessLimits.h"

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QThread>
#include <algorithm>
#include <cmath>
#include <sched.h>
#include <unistd.h>

namespace orv {

namespace {

// Anything this large means no limit (version 1 writes its "unlimited" as a huge number).
constexpr qint64 kNoLimit = qint64(1) << 60;

// Reads at most 64 KiB and trims it. A file that cannot be opened gives an empty array, which
// every caller below treats as a missing figure.
QByteArray readSmall(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return f.read(65536).trimmed();
}

// A number of bytes; -1 for "max", a missing file or one too large to be a limit.
qint64 readBytes(const QString& path) {
    bool ok = false;
    const qint64 n = readSmall(path).toLongLong(&ok);
    return ok && n >= 0 && n < kNoLimit ? n : -1;
}

// "key value" lines (meminfo, memory.stat): the value of `key`, -1 when missing.
qint64 readField(const QString& path, const QByteArray& key) {
    // Example: "MemAvailable:   8000 kB" gives 8192000, and "inactive_file 4096" with no unit
    // gives 4096. A line matches its key with or without a trailing colon.
    for (const QByteArray& line : readSmall(path).split('\n')) {
        const QList<QByteArray> parts = line.simplified().split(' ');
        if (parts.size() >= 2 && (parts[0] == key || parts[0] == key + ':')) {
            bool ok = false;
            const qint64 n = parts[1].toLongLong(&ok);
            if (ok)
                return parts.value(2) == "kB" ? n * 1024 : n;
        }
    }
    return -1;
}

// "0-3,8,10-11": 7; -1 when unreadable.
int countCpuList(const QByteArray& list) {
    if (list.isEmpty())
        return -1;
    int count = 0;
    for (const QByteArray& range : list.split(',')) {
        // A single number counts as a range of one, so "8" adds 1 and "10-11" adds 2; a reversed
        // range like "3-1" makes the whole list unreadable.
        const QList<QByteArray> ends = range.split('-');
        bool ok1 = false, ok2 = true;
        const int first = ends[0].toInt(&ok1);
        const int last = ends.size() > 1 ? ends[1].toInt(&ok2) : first;
        if (!ok1 || !ok2 || last < first)
            return -1;
        count += last - first + 1;
    }
    return count;
}

// The group and those above it, innermost first, each as a folder below `mount`. Where the
// group's own folder is not there (a container sees only its own part of the tree), the folders
// that are.
QStringList groupFolders(const QString& mount, const QByteArray& groupPath) {
    QStringList folders;
    QByteArray path = groupPath;
    // Example: path "/a/b" under mount M gives M/a/b, M/a and M, and path "/" gives M alone.
    // Truncating at index 0 turns "/a" into the empty path, which ends the walk after M.
    while (true) {
        const QString folder = mount + QFile::decodeName(path == "/" ? QByteArray() : path);
        folders << folder;
        if (path.isEmpty() || path == "/")
            break;
        path.truncate(std::max<qsizetype>(path.lastIndexOf('/'), 0));
    }
    return folders;
}

struct Group {
    qint64 memoryLimit = -1;
    qint64 memoryInUse = -1; // without the file cache the system may take back
    double cpuQuota = -1;    // processors' worth
    int cpusetCpus = -1;
};

// Keeps the smaller of two figures, where -1 means none: -1 then 5 gives 5, 3 then 5 keeps 3, and
// a value of -1 changes nothing.
void tighten(qint64& limit, qint64 value) {
    if (value >= 0 && (limit < 0 || value < limit))
        limit = value;
}

Group readVersion2(const QString& mount, const QByteArray& path) {
    Group g;
    bool innermost = true;
    for (const QString& folder : groupFolders(mount, path)) {
        const qint64 limit = readBytes(folder + QStringLiteral("/memory.max"));
        // Usage is read from the same folder as the limit it is measured against, so the two stay
        // paired. For example, 3 GiB current with 1 GiB of inactive file pages counts as 2 GiB in
        // use.
        if (limit >= 0 && (g.memoryLimit < 0 || limit < g.memoryLimit)) {
            g.memoryLimit = limit;
            const qint64 current = readBytes(folder + QStringLiteral("/memory.current"));
            const qint64 cache =
                readField(folder + QStringLiteral("/memory.stat"), "inactive_file");
            g.memoryInUse =
                current < 0 ? -1 : std::max<qint64>(0, current - std::max<qint64>(0, cache));
        }
        // cpu.max holds "quota period": "200000 100000" gives 2 processors, while "max 100000"
        // fails to parse and sets nothing.
        const QList<QByteArray> cpu = readSmall(folder + QStringLiteral("/cpu.max")).split(' ');
        bool quotaOk = false, periodOk = false;
        const double quota = cpu.value(0).toDouble(&quotaOk);
        const double period = cpu.value(1).toDouble(&periodOk);
        if (quotaOk && periodOk && quota > 0 && period > 0 &&
            (g.cpuQuota < 0 || quota / period < g.cpuQuota))
            g.cpuQuota = quota / period;
        if (innermost) {
            const int cpus =
                countCpuList(readSmall(folder + QStringLiteral("/cpuset.cpus.effective")));
            if (cpus > 0)
                g.cpusetCpus = cpus;
            // The set is taken from the innermost folder that shows one, and no folder above that
            // one is read for a set.
            innermost = cpus <= 0; // a parent's set only where the group shows none
        }
    }
    return g;
}

// Version 1: one tree per controller, mounted under its name ("memory", "cpu,cpuacct", ...).
QString controllerMount(const QString& cgroupRoot, const QByteArray& controllers,
                        const QByteArray& wanted) {
    // Tries the combined name from the line first, such as "cpu,cpuacct", then the single
    // controller's name; empty when neither exists.
    for (const QByteArray& name : {controllers, wanted}) {
        const QString mount = cgroupRoot + QLatin1Char('/') + QString::fromLatin1(name);
        if (QFile::exists(mount))
            return mount;
    }
    return QString();
}

void readVersion1(Group& g, const QString& cgroupRoot, const QByteArray& controllers,
                  const QByteArray& path) {
    const QList<QByteArray> names = controllers.split(',');
    if (names.contains("memory")) {
        const QString mount = controllerMount(cgroupRoot, controllers, "memory");
        for (const QString& folder : groupFolders(mount, path)) {
            const qint64 limit = readBytes(folder + QStringLiteral("/memory.limit_in_bytes"));
            // Without a mount every folder is skipped. Otherwise a folder's limit is taken only
            // when it is smaller than the one held so far; g is shared, so this also counts limits
            // from earlier lines.
            if (mount.isEmpty() || limit < 0 || (g.memoryLimit >= 0 && limit >= g.memoryLimit))
                continue;
            g.memoryLimit = limit;
            const qint64 usage = readBytes(folder + QStringLiteral("/memory.usage_in_bytes"));
            const qint64 cache =
                readField(folder + QStringLiteral("/memory.stat"), "total_inactive_file");
            g.memoryInUse =
                usage < 0 ? -1 : std::max<qint64>(0, usage - std::max<qint64>(0, cache));
        }
    }
    if (names.contains("cpu")) {
        const QString mount = controllerMount(cgroupRoot, controllers, "cpu");
        for (const QString& folder : groupFolders(mount, path)) {
            bool quotaOk = false, periodOk = false;
            const double quota =
                readSmall(folder + QStringLiteral("/cpu.cfs_quota_us")).toDouble(&quotaOk);
            const double period =
                readSmall(folder + QStringLiteral("/cpu.cfs_period_us")).toDouble(&periodOk);
            // A cfs_quota_us of -1 means no quota and fails the quota > 0 test.
            if (!mount.isEmpty() && quotaOk && periodOk && quota > 0 && period > 0 &&
                (g.cpuQuota < 0 || quota / period < g.cpuQuota))
                g.cpuQuota = quota / period;
        }
    }
    if (names.contains("cpuset")) {
        const QString mount = controllerMount(cgroupRoot, controllers, "cpuset");
        for (const QString& folder : groupFolders(mount, path)) {
            const int cpus =
                countCpuList(readSmall(folder + QStringLiteral("/cpuset.effective_cpus")));
            if (!mount.isEmpty() && cpus > 0) {
                g.cpusetCpus = cpus;
                break;
            }
        }
    }
}

} // namespace

ProcessLimits readProcessLimits(const QString& root, int cpus) {
    // Every file is read below root, so another tree can stand in for the real one; a root of "/"
    // becomes the empty prefix.
    const QString base = root.endsWith(QLatin1Char('/')) ? root.chopped(1) : root;
    const QString cgroupRoot = base + QStringLiteral("/sys/fs/cgroup");
    Group g;
    for (const QByteArray& line :
         readSmall(base + QStringLiteral("/proc/self/cgroup")).split('\n')) {
        // "hierarchy:controllers:path"; the path may hold ':' itself.
        const qsizetype first = line.indexOf(':');
        // Example: "0::/user.slice/app" has its colons at 1 and 2, giving no controllers and the
        // path "/user.slice/app"; any later colons stay in the path.
        const qsizetype second = first < 0 ? -1 : line.indexOf(':', first + 1);
        if (second < 0)
            continue;
        const QByteArray controllers = line.mid(first + 1, second - first - 1);
        const QByteArray path = line.mid(second + 1);
        if (line.left(first) == "0" && controllers.isEmpty()) {
            const Group v2 = readVersion2(cgroupRoot, path);
            tighten(g.memoryLimit, v2.memoryLimit);
            // The version 2 in-use figure is kept only when its limit became the tightest, so
            // usage and limit come from the same group.
            if (v2.memoryLimit >= 0 && v2.memoryLimit == g.memoryLimit)
                g.memoryInUse = v2.memoryInUse;
            if (v2.cpuQuota > 0 && (g.cpuQuota < 0 || v2.cpuQuota < g.cpuQuota))
                g.cpuQuota = v2.cpuQuota;
            if (v2.cpusetCpus > 0)
                g.cpusetCpus = v2.cpusetCpus;
        } else {
            readVersion1(g, cgroupRoot, controllers, path);
        }
    }

    ProcessLimits limits;
    limits.cpus = std::max(1, cpus);
    if (g.cpusetCpus > 0)
        limits.cpus = std::min(limits.cpus, g.cpusetCpus);
    if (g.cpuQuota > 0)
        limits.cpus = std::min(limits.cpus, std::max(1, int(std::ceil(g.cpuQuota - 1e-9))));

    const QString meminfo = base + QStringLiteral("/proc/meminfo");
    limits.memory = readField(meminfo, "MemTotal");
    limits.available = readField(meminfo, "MemAvailable");
    // Example: a 4 GiB limit with 3 GiB in use and 10 GiB MemAvailable leaves 1 GiB available.
    // Without an in-use figure the limit itself is the cap, and a meminfo figure that is missing
    // is replaced by the group's.
    if (g.memoryLimit >= 0) {
        tighten(limits.memory, g.memoryLimit);
        if (g.memoryInUse >= 0)
            tighten(limits.available, std::max<qint64>(0, g.memoryLimit - g.memoryInUse));
        else
            tighten(limits.available, g.memoryLimit);
    }
    return limits;
}

ProcessLimits processLimits() {
    // When the affinity mask can be read, its count replaces the ideal thread count, since the
    // process may run only on those processors.
    int cpus = QThread::idealThreadCount();
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
        cpus = CPU_COUNT(&set);
    return readProcessLimits(QStringLiteral("/"), cpus);
}

} // namespace orv
