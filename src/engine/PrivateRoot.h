#pragma once

#include <QByteArray>
#include <QString>
#include <vector>

namespace orv {

// The file system an engine sees when it runs in a mount namespace of its own: the system's
// programs, libraries, configuration and fonts, the office, its own profile slot, and nothing of
// the user's. The slot's "pipe" folder is the engine's /tmp (its pipe's socket goes there),
// and a fresh empty /var/tmp; home folders, /tmp, /media, /mnt, /srv, /run and every other
// folder are not there. The user's own font folders are seen, read-only.
class PrivateRoot {
public:
    // The view for an engine whose profile slot is `profileFolder` (an absolute path without
    // links) and whose office lives in `programFolder`. isValid() is false when the slot lies
    // inside a system folder that the view takes over whole.
    PrivateRoot(const QString& profileFolder, const QString& programFolder);

    bool isValid() const { return m_valid; }

    // Builds the view and makes it the process's root: to be called in a child process between
    // fork and exec, once it is in a mount namespace of its own (and, without root's rights, a
    // user namespace). Only async-signal-safe calls. False when any step failed; the process
    // must not go on then.
    bool enter() const noexcept;

    // The slot's folder for the engine's /tmp, and the one its view is built in.
    static QString pipeFolder(const QString& profileFolder);
    static QString buildFolder(const QString& profileFolder);

private:
    enum class Kind { Folder, Link, Bind, BindTree, ReadOnlyBind, Mask };
    struct Step {
        Kind kind;
        QByteArray target; // inside the view
        QByteArray source;
        unsigned long lockedFlags = 0;
    };
    void addFolders(const QByteArray& path);
    void add(Kind kind, const QByteArray& target, const QByteArray& source = {});

    bool m_valid = true;
    QByteArray m_root;
    QByteArray m_oldRoot;
    QByteArray m_home; // the working folder inside the view
    std::vector<Step> m_steps;
    std::vector<QByteArray> m_made;
};

} // namespace orv
