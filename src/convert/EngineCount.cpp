#include "convert/EngineCount.h"

#include <QByteArray>
#include <QFile>
#include <QThread>
#include <algorithm>
#include <limits>

namespace orv {

namespace {

// MemAvailable from /proc/meminfo; -1 when it cannot be read.
qint64 availableMemory() {
    QFile meminfo(QStringLiteral("/proc/meminfo"));
    if (!meminfo.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : meminfo.readAll().split('\n')) {
        if (!line.startsWith("MemAvailable:"))
            continue;
        bool ok = false;
        const qint64 kib = line.mid(13).trimmed().split(' ').value(0).toLongLong(&ok);
        return ok ? kib * 1024 : -1;
    }
    return -1;
}

} // namespace

int engineCountFor(int cores, qint64 freeBytes) {
    const qint64 byMemory = freeBytes / kEngineMemoryBudget;
    return static_cast<int>(std::max<qint64>(1, std::min<qint64>(cores, byMemory)));
}

int engineCount() {
    bool ok = false;
    const int chosen = qEnvironmentVariableIntValue("ORVALIS_ENGINES", &ok);
    if (ok && chosen >= 1 && chosen <= 64)
        return chosen;
    const qint64 free = availableMemory();
    // Without a figure for the memory, the cores alone decide.
    return engineCountFor(QThread::idealThreadCount(),
                          free < 0 ? std::numeric_limits<qint64>::max() : free);
}

} // namespace orv
