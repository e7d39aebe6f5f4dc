#pragma once

#include <QString>

namespace orv {

// A private folder of ours inside a target folder that the engine saves into, so that whatever
// the engine writes on the way (its own temporary files, a partial result) stays in one place we
// can remove whole. Its name is ".~orvalis-<our pid>-<random>": a later run can tell what a dead
// run of ours left behind.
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

// Removes from `parent` the save folders that runs of ours which have ended left behind: only
// folders named as SaveFolder names them, owned by this user, whose process no longer runs.
// Quiet: what cannot be removed stays.
void removeDeadSaveFolders(const QString& parent);

// Removes `path` and everything below it without following links. Quiet.
void removeTree(const QString& path);

} // namespace orv
