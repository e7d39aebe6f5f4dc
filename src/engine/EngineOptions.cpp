/*
 * Builds default engine options from the system. Profiles go under the user's generic cache
 * folder, falling back to ~/.cache. The record of running engines goes under a private
 * XDG_RUNTIME_DIR, or else the cache. The per-call memory limit derives from the process's memory
 * bound. EngineLimits overlays user-set limits onto existing options.
 */
#include "engine/EngineOptions.h"

#include "convert/ProcessLimits.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <algorithm>
#include <unistd.h>

namespace orv {

namespace {

QString cacheFolder() {
    // The generic cache location: Orvalis has no organisation folder of its own there.
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.cache");
    return base + QStringLiteral("/orvalis");
}

// XDG_RUNTIME_DIR only when it is a private folder of this user, as the standard requires.
QString runtimeFolder() {
    const QString dir = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (dir.isEmpty())
        return {};
    const QFileInfo fi(dir);
    // Rejected when it is not a directory, is a symbolic link, or is owned by another effective
    // user; the empty result sends the record to the cache folder.
    if (!fi.isDir() || fi.isSymLink() || fi.ownerId() != ::geteuid())
        return {};
    return dir;
}

} // namespace

EngineOptions EngineOptions::defaults() {
    EngineOptions o;
    o.programFolder = QStringLiteral(ORVALIS_LO_PROGRAM_DIR);
    o.profileRoot = cacheFolder() + QStringLiteral("/engine");
    const QString runtime = runtimeFolder();
    o.recordFolder = runtime.isEmpty() ? cacheFolder() + QStringLiteral("/running")
                                       : runtime + QStringLiteral("/orvalis");
    return o;
}

qint64 EngineOptions::defaultCallMemoryLimit() {
    return callMemoryLimitWithin(processLimits());
}

qint64 EngineOptions::callMemoryLimitWithin(const ProcessLimits& limits) {
    constexpr qint64 gib = qint64(1) << 30;
    // Examples: 16 GiB allowed gives 4 GiB; 2 GiB gives a quarter of 512 MiB, so the 1 GiB floor
    // applies; an unknown bound (zero or less) gives 4 GiB.
    if (limits.memory <= 0)
        return 4 * gib;
    return std::max(limits.memory / 4, gib);
}

void EngineLimits::applyTo(EngineOptions& options) const {
    // One call time sets both the open and the save limit; an unset field leaves its option
    // untouched.
    if (callTime) {
        options.openLimit = *callTime;
        options.saveLimit = *callTime;
    }
    if (memory)
        options.callMemoryLimit = *memory;
}

} // namespace orv
