#pragma once

#include <QString>
#include <memory>

namespace orv {

// One profile folder of the engine (root/profile-N), locked across processes for as long as an
// engine runs in it: two engines cannot share a profile, a second one would hand its work to the
// first and exit.
class ProfileSlot {
public:
    // Locks the first free slot under `root`, making the root a private folder and seeding the
    // profile's settings. Throws RunError 429 when no slot can be had.
    static std::unique_ptr<ProfileSlot> acquire(const QString& root);
    ~ProfileSlot();
    ProfileSlot(const ProfileSlot&) = delete;
    ProfileSlot& operator=(const ProfileSlot&) = delete;

    QString folder() const { return m_folder; }
    // True until the engine has created the profile: that first start takes longer.
    bool isNew() const;

    static constexpr int kMaxSlots = 32;

private:
    ProfileSlot(QString folder, int lockFd);
    QString m_folder;
    int m_lockFd;
};

// Writes the settings every engine profile must carry into its registrymodifications.xcu,
// keeping whatever else the engine stored there: macros never run, linked content of documents
// from untrusted places is blocked, no lock files beside the documents, links never updated.
void seedProfile(const QString& folder);

// Spares a new profile the second engine start. In a new profile the office writes its build id
// to user/extensions/buildid, registers the installation's extensions and exits to be started
// again (exit code 81) so that it loads them. Without extensions that restart loads nothing, so
// the build id is written here first and the office starts once. Nothing is written when the
// profile has one already, the installation has extensions, or its build id cannot be read; a
// file that cannot be written leaves the restart as it was.
void seedFirstStart(const QString& folder, const QString& programFolder);

} // namespace orv
