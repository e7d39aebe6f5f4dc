#pragma once

#include <QString>
#include <chrono>
#include <functional>
#include <optional>

namespace orv {

class Engine;
struct ProcessLimits;

// Where the LibreOffice engine lives, where its private state goes, and how long each step may
// take before the engine is stopped.
struct EngineOptions {
    // The office's program folder, holding soffice.bin and fundamentalrc.
    QString programFolder;
    // Parent of the profile slots profile-1, profile-2, ...
    QString profileRoot;
    // The per-user record of running engines; only the user may read it.
    QString recordFolder;

    // The first start in a new profile creates it and restarts itself once.
    std::chrono::milliseconds firstStartLimit{std::chrono::seconds(120)};
    std::chrono::milliseconds startLimit{std::chrono::seconds(60)};
    std::chrono::milliseconds openLimit{std::chrono::seconds(180)};
    std::chrono::milliseconds saveLimit{std::chrono::seconds(300)};
    // Ending the engine before it is killed.
    std::chrono::milliseconds quitLimit{std::chrono::seconds(15)};
    // Connecting to an engine another process started, and every other small call.
    std::chrono::milliseconds callLimit{std::chrono::seconds(20)};

    // After an application quits, its engine waits for the next one, idle and out of the record,
    // at most this long.
    std::chrono::milliseconds idleLimit{std::chrono::seconds(60)};
    // An engine is replaced after this many documents, or once it takes more memory than this.
    int documentLimit = 200;
    qint64 memoryLimit = qint64(1536) * 1024 * 1024;
    // A call during which the engine's resident memory passes this is ended at once, the engine
    // killed: a deck that makes it grow without end fails alone.
    qint64 callMemoryLimit = defaultCallMemoryLimit();

    // Engines start in a network namespace of their own where the system allows it.
    bool isolateNetwork = true;
    // And in a mount namespace of their own where they see none of the user's files but their
    // work folder (see PrivateRoot).
    bool isolateFiles = true;

    // Open decks through the desktop, in a hidden frame with a view, instead of as a document
    // model alone: the plain path, which tests and the benchmark compare the faster one with.
    bool framedOpen = false;

    // For tests: runs before every call on an engine, with the call's description, so that a
    // test can make the engine fail at a chosen step.
    std::function<void(Engine&, const QString&)> beforeCall;
    // For tests: when set, runs instead of the engine's store with the file the engine would
    // write, so that a test can play an engine that writes in place and then fails.
    std::function<void(const QString&)> storeStandIn;

    // The office installed with the system, profiles under the user's cache folder and the
    // record under XDG_RUNTIME_DIR (the cache folder when there is none).
    static EngineOptions defaults();
    // A quarter of the memory this process may use (the machine's, or its control group's
    // where that is less), at least 1 GiB: room for any sensible deck while several engines
    // (--jobs) and the rest of the machine go on.
    static qint64 defaultCallMemoryLimit();
    static qint64 callMemoryLimitWithin(const ProcessLimits& limits);
};

// Limits a user may raise for huge decks; those not set keep their defaults.
struct EngineLimits {
    // The open and save limits.
    std::optional<std::chrono::milliseconds> callTime;
    std::optional<qint64> memory;

    void applyTo(EngineOptions& options) const;
};

} // namespace orv
