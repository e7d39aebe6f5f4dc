#pragma once

#include <QString>
#include <vector>

namespace orv {

// One running engine as the record holds it.
struct EngineEntry {
    QString pipeName;
    qint64 pid = 0;      // the engine process
    qint64 ownerPid = 0; // the process that started it and will end it
};

// The per-user record of running engines, the counterpart of the running-object table: one small
// file per engine in a folder only the user can enter. Entries whose engine has gone are dropped
// when read.
class EngineRecord {
public:
    explicit EngineRecord(QString folder);

    // Throws RunError when the folder cannot be made private or the entry not written.
    void add(const EngineEntry& entry);
    void remove(const QString& pipeName);
    // The entries whose engine process still runs, most recently added first.
    std::vector<EngineEntry> live();

    QString folder() const { return m_folder; }

    // True when `pid` is an engine process listening on `pipeName` (and not a reused pid).
    static bool isEngineProcess(qint64 pid, const QString& pipeName);
    // A pipe name no other engine uses: "orvalis-" and 32 random hex digits.
    static QString newPipeName();
    // Removes from `folder` the pipe sockets that engines of ours left behind when they were
    // killed (the runtime names them OSL_PIPE_<uid>_<pipe name>; an engine with a view of its own
    // has its socket in its slot and a link to it here): only sockets and links of this user
    // named for one of our pipes whose engine process no longer runs, made at least two minutes
    // ago. Quiet.
    static void removeStalePipeSockets(const QString& folder = QStringLiteral("/tmp"));

private:
    QString entryPath(const QString& pipeName) const;
    QString m_folder;
};

} // namespace orv
