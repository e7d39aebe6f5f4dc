#include "engine/PrivateRoot.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <algorithm>
#include <cerrno>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace orv {

namespace {

// System folders seen whole. Everything the engine loads lives below them.
constexpr const char* kSystemTrees[] = {"/usr", "/etc", "/dev", "/proc", "/sys"};
// Top-level names that are links into /usr on merged systems, folders elsewhere.
constexpr const char* kTopLevel[] = {"/bin", "/sbin", "/lib", "/lib32", "/lib64", "/libx32"};
// Files of /etc that only root may read: a root engine must not read them either.
constexpr const char* kSecrets[] = {"/etc/shadow", "/etc/gshadow", "/etc/shadow-", "/etc/gshadow-"};

bool isUnder(const QByteArray& path, const QByteArray& folder) {
    return path == folder || path.startsWith(folder + '/');
}

// The mount flags a bind of `path` must keep when it is made read-only inside a user namespace.
unsigned long lockedFlagsOf(const QByteArray& path) {
    struct statvfs st {};
    if (::statvfs(path.constData(), &st) != 0)
        return 0;
    unsigned long flags = 0;
    if (st.f_flag & ST_NOSUID)
        flags |= MS_NOSUID;
    if (st.f_flag & ST_NODEV)
        flags |= MS_NODEV;
    if (st.f_flag & ST_NOEXEC)
        flags |= MS_NOEXEC;
    if (st.f_flag & ST_NOATIME)
        flags |= MS_NOATIME;
    if (st.f_flag & ST_NODIRATIME)
        flags |= MS_NODIRATIME;
    if (st.f_flag & ST_RELATIME)
        flags |= MS_RELATIME;
    return flags;
}

QByteArray canonical(const QString& path) {
    return QFile::encodeName(QFileInfo(path).canonicalFilePath());
}

} // namespace

QString PrivateRoot::pipeFolder(const QString& profileFolder) {
    return profileFolder + QStringLiteral("/pipe");
}

QString PrivateRoot::buildFolder(const QString& profileFolder) {
    return profileFolder + QStringLiteral("/root");
}

PrivateRoot::PrivateRoot(const QString& profileFolder, const QString& programFolder) {
    const QByteArray profile = canonical(profileFolder);
    m_root = canonical(buildFolder(profileFolder));
    const QByteArray pipe = canonical(pipeFolder(profileFolder));
    if (profile.isEmpty() || m_root.isEmpty() || pipe.isEmpty()) {
        m_valid = false;
        return;
    }
    for (const char* tree : kSystemTrees)
        if (isUnder(profile, tree))
            m_valid = false;
    m_made.push_back(QByteArray("/"));

    for (const char* name : kTopLevel) {
        struct stat st {};
        if (::lstat(name, &st) != 0)
            continue;
        if (S_ISLNK(st.st_mode)) {
            char target[4096];
            const ssize_t n = ::readlink(name, target, sizeof target);
            if (n > 0 && size_t(n) < sizeof target)
                add(Kind::Link, name, QByteArray(target, n));
        } else if (S_ISDIR(st.st_mode)) {
            add(Kind::BindTree, name, name);
        }
    }
    for (const char* tree : kSystemTrees)
        if (QFileInfo(QString::fromLatin1(tree)).isDir())
            add(Kind::BindTree, tree, tree);
    for (const char* secret : kSecrets)
        if (QFileInfo::exists(QString::fromLatin1(secret)))
            add(Kind::Mask, secret, "/dev/null");

    // The pipe's socket goes to /tmp: the slot's own folder takes its place. It comes before
    // the office, the fonts and the profile, which may live below /tmp.
    add(Kind::Folder, "/tmp");
    add(Kind::Bind, "/tmp", pipe);
    add(Kind::Folder, "/var/tmp");

    // An office installed outside /usr (under /opt, say): the folder that holds its program
    // folder.
    const QByteArray office = canonical(programFolder + QStringLiteral("/.."));
    if (!office.isEmpty() && std::none_of(std::begin(kSystemTrees), std::end(kSystemTrees),
                                          [&](const char* tree) { return isUnder(office, tree); }))
        add(Kind::BindTree, office, office);
    // The system's font cache; without it every start would scan the fonts again.
    if (QFileInfo(QStringLiteral("/var/cache/fontconfig")).isDir())
        add(Kind::BindTree, "/var/cache/fontconfig", "/var/cache/fontconfig");

    // Fonts the user installed, seen but not changed.
    const QString home = QDir::homePath();
    QString data = qEnvironmentVariable("XDG_DATA_HOME");
    if (data.isEmpty())
        data = home + QStringLiteral("/.local/share");
    for (const QString& fonts :
         {data + QStringLiteral("/fonts"), home + QStringLiteral("/.fonts")}) {
        const QByteArray path = canonical(fonts);
        if (!path.isEmpty() && QFileInfo(fonts).isDir() && !isUnder(profile, path) &&
            std::none_of(std::begin(kSystemTrees), std::end(kSystemTrees),
                         [&](const char* tree) { return isUnder(path, tree); }))
            add(Kind::ReadOnlyBind, path, path);
    }

    add(Kind::Bind, profile, profile);
    m_home = profile;
    m_oldRoot = "/.old-root";
    add(Kind::Folder, m_oldRoot);
}

void PrivateRoot::addFolders(const QByteArray& path) {
    for (qsizetype i = 1; i <= path.size(); ++i) {
        if (i < path.size() && path[i] != '/')
            continue;
        const QByteArray part = path.left(i);
        if (std::find(m_made.begin(), m_made.end(), part) != m_made.end())
            continue;
        m_made.push_back(part);
        m_steps.push_back({Kind::Folder, m_root + part, {}, 0});
    }
}

void PrivateRoot::add(Kind kind, const QByteArray& target, const QByteArray& source) {
    switch (kind) {
    case Kind::Folder:
        addFolders(target);
        return;
    case Kind::Link: {
        const qsizetype slash = target.lastIndexOf('/');
        if (slash > 0)
            addFolders(target.left(slash));
        m_made.push_back(target);
        break;
    }
    case Kind::Mask:
        break; // a file inside a folder bound before
    default:
        addFolders(target);
        break;
    }
    m_steps.push_back(
        {kind, m_root + target, source, kind == Kind::ReadOnlyBind ? lockedFlagsOf(source) : 0});
}

bool PrivateRoot::enter() const noexcept {
    if (!m_valid)
        return false;
    // Nothing done here may reach the mounts of the rest of the system.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return false;
    if (::mount("tmpfs", m_root.constData(), "tmpfs", MS_NOSUID | MS_NODEV, "mode=0755") != 0)
        return false;
    for (const Step& step : m_steps) {
        const char* target = step.target.constData();
        const char* source = step.source.constData();
        switch (step.kind) {
        case Kind::Folder:
            if (::mkdir(target, 0755) != 0 && errno != EEXIST)
                return false;
            break;
        case Kind::Link:
            if (::symlink(source, target) != 0)
                return false;
            break;
        case Kind::Bind:
        case Kind::Mask:
            if (::mount(source, target, nullptr, MS_BIND, nullptr) != 0)
                return false;
            break;
        case Kind::BindTree:
            if (::mount(source, target, nullptr, MS_BIND | MS_REC, nullptr) != 0)
                return false;
            break;
        case Kind::ReadOnlyBind:
            if (::mount(source, target, nullptr, MS_BIND | MS_REC, nullptr) != 0)
                return false;
            // Where the system does not allow it the fonts stay writable: they are no secret.
            ::mount(nullptr, target, nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY | step.lockedFlags,
                    nullptr);
            break;
        }
    }
    const QByteArray& oldRoot = m_steps.back().target;
    if (::syscall(SYS_pivot_root, m_root.constData(), oldRoot.constData()) != 0)
        return false;
    if (::chdir("/") != 0 || ::umount2(m_oldRoot.constData(), MNT_DETACH) != 0)
        return false;
    ::rmdir(m_oldRoot.constData());
    return ::chdir(m_home.constData()) == 0;
}

} // namespace orv
