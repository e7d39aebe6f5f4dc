#pragma once

#include "engine/EngineOptions.h"
#include "engine/EngineProfile.h"

#include <QString>
#include <atomic>
#include <chrono>
#include <memory>

class QProcess;

namespace orv {

// Whether an engine started now runs without network access (a network namespace of its own,
// directly or through a user namespace): tried once in a short-lived child process. False where
// the system refuses both.
bool networkIsolationWorks();
// Whether an engine started now can have a view of the file system of its own (see
// PrivateRoot): a mount namespace, directly or through a user namespace. False where the system
// refuses.
bool fileIsolationWorks();

// The office's shared extension cache (share/uno_packages/cache beside its program folder).
QString sharedExtensionCache(const QString& programFolder);
// When a folder of that cache is closed to this user (a run as root under a strict umask leaves
// it so, and no office of any other user starts then): a sentence that names it and the command
// that mends it. Empty otherwise.
QString sharedExtensionCacheProblem(const QString& cacheFolder);

// One soffice.bin process in its own profile slot, listening on a pipe with a random name. It
// runs in a process group of its own and gets SIGKILL when the thread that started it ends, so
// no engine outlives the program, also when the program is killed. Unless the options say
// otherwise it has no network: see networkIsolationWorks().
class EngineProcess {
public:
    EngineProcess(const EngineOptions& options, std::unique_ptr<ProfileSlot> profile);
    // Kills the process group if it still runs.
    ~EngineProcess();
    EngineProcess(const EngineProcess&) = delete;
    EngineProcess& operator=(const EngineProcess&) = delete;

    // Starts soffice.bin (again, after a first start that created the profile) and returns at
    // once. Call it on a thread that lives as long as the engine, e.g. the main thread: the death
    // signal follows the thread that started the process. Throws RunError 429.
    void spawn();
    // Waits up to `wait` for the process to end; true when it has ended.
    bool waitForExit(std::chrono::milliseconds wait);
    // Valid after waitForExit() returned true: 81 means "restart me", the profile was created.
    int exitCode() const;

    // 0 when no process runs. Safe from any thread.
    qint64 pid() const { return m_pid.load(); }
    const QString& pipeName() const { return m_pipeName; }
    const ProfileSlot& profile() const { return *m_profile; }
    // The folder in the slot where decks are copied for the engine to open and where it saves:
    // the one folder of the user's the engine sees when its files are isolated.
    QString workFolder() const;
    // Valid after spawn(): whether the engine sees only its own view of the file system.
    bool filesIsolated() const { return m_filesIsolated; }

    // Sends `signal` to the engine's whole process group and to every process it started,
    // wherever they went; safe from any thread.
    void signalGroup(int signal) noexcept;
    // SIGKILL to the group, then waits (bounded) until the process is gone.
    void kill() noexcept;

private:
    // Tidies up after the process has ended.
    void ended() noexcept;
    // The link in /tmp to the socket in the engine's view, and its removal.
    QByteArray pipeLink() const;
    void removePipeLink() noexcept;

    EngineOptions m_options;
    std::unique_ptr<ProfileSlot> m_profile;
    QString m_pipeName;
    std::unique_ptr<QProcess> m_process;
    std::atomic<qint64> m_pid{0};
    bool m_filesIsolated = false;
};

} // namespace orv
