#pragma once

#include <QString>
#include <chrono>

namespace orv {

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

    // The office installed with the system, profiles under the user's cache folder and the
    // record under XDG_RUNTIME_DIR (the cache folder when there is none).
    static EngineOptions defaults();
};

} // namespace orv
