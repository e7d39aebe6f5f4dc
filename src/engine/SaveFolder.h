#pragma once

#include <QString>
#include <chrono>

namespace orv {

// A private folder of ours inside a target folder that the engine saves into, so that whatever
// the engine writes on the way (its own temporary files, a partial result) stays in one place we
// can remove whole. Its name, ".~orvalis-<host>-<boot>-<pid namespace>-<pid>-<random>", tells
// any later run, on this host or another one sharing the folder, whose it is.
class SaveFolder {
public:
    // Creates the folder (mode 0700) inside `parent`; errno is set and path() empty on failure.
    explicit SaveFolder(const QString& parent);
    // Removes the folder and everything in it.
    ~SaveFolder();
    SaveFolder(const SaveFolder&) = delete;
    SaveFolder& operator=(const SaveFolder&) = delete;

    bool isValid() const { return !m_path.isEmpty(); }
    const QString& path() const { return m_path; }

private:
    QString m_path;
};

// Who made a save folder: the host (its name, and the boot it runs in, as a name alone may be
// shared by machines or containers), the PID namespace and the process in it.
struct SaveFolderOwner {
    QString host;     // letters, digits, '.' and '_' only
    QString boot;     // 32 hex digits, or "0" when unknown
    QString pidSpace; // the PID namespace's number, or "0" when unknown
    qint64 pid = 0;

    // The process that asks.
    static SaveFolderOwner self();
    // The name of a save folder of this owner, without its random end.
    QString folderPrefix() const;
};

// Folders untouched this long are taken as abandoned by whoever made them.
inline constexpr std::chrono::hours kAbandonedSaveFolderAge{24};

// Removes from `parent` the save folders that runs of ours which have ended left behind: only
// folders named as SaveFolder names them, owned by this user, and either made by a process of
// this host and PID namespace that no longer runs, or untouched (the folder and what is in it)
// for `abandonedAfter`, as that of another host, namespace or older version whose process
// cannot be asked. Quiet: what cannot be removed stays.
void removeDeadSaveFolders(const QString& parent,
                           std::chrono::seconds abandonedAfter = kAbandonedSaveFolderAge);

// Removes `path` and everything below it without following links. Quiet.
void removeTree(const QString& path);

} // namespace orv
