/*
 * Creates owner-named private folders and clears out the ones that ended runs left behind.
 * SaveFolderOwner::self gathers the host name, boot id and PID namespace once per process and adds
 * the current pid on each call. folderPrefix turns these into the name that SaveFolder hands to
 * mkdtemp and that removeDeadSaveFolders parses back to decide whether the maker can still be
 * asked. Removal opens each folder relative to its parent with O_NOFOLLOW, so links inside are
 * deleted rather than followed, and every failure is silently skipped.
 */
#include "engine/SaveFolder.h"

#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orv {

namespace {

// Its ten characters must stay equal to the literal and the length that removeDeadSaveFolders
// compares before any decoding.
const QString kPrefix = QStringLiteral(".~orvalis-");

// Removes what is inside the folder open as `dir` (the descriptor is taken over).
void removeContents(int dir) {
    DIR* d = ::fdopendir(dir);
    if (!d) {
        ::close(dir);
        return;
    }
    while (const dirent* e = ::readdir(d)) {
        const char* name = e->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
            continue;
        // Flag 0 removes files and links; only a directory (EISDIR, or EPERM where the system
        // reports that) is opened and emptied below, and any other failure leaves the entry in
        // place.
        if (::unlinkat(::dirfd(d), name, 0) == 0 || (errno != EISDIR && errno != EPERM))
            continue;
        // O_NOFOLLOW keeps a link that replaced the entry since the unlink from being entered.
        const int sub = ::openat(::dirfd(d), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (sub >= 0) {
            // The subfolder must be emptied first, because AT_REMOVEDIR removes only an empty
            // folder; the call closes `sub` itself.
            removeContents(sub);
            ::unlinkat(::dirfd(d), name, AT_REMOVEDIR);
        }
    }
    ::closedir(d);
}

// True while a process of that number runs (or exists and is not ours to signal); one that has
// ended but was not yet collected by its parent has ended.
bool processRuns(qint64 pid) {
    // Signal 0 only tests for existence; EPERM means the process exists but belongs to someone
    // else, so it counts as running.
    if (pid <= 0 || (::kill(pid_t(pid), 0) != 0 && errno != EPERM))
        return false;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    // When /proc cannot be read, the process is taken as running and its folder kept.
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    // "pid (name) S ...": the state follows the last ')'.
    const QByteArray text = stat.read(4096);
    const qsizetype close = text.lastIndexOf(')');
    // The state sits two characters after the last ')'; for "12 (a) Z 1", close is 5 and text[7]
    // is 'Z', so the zombie counts as ended.
    return close < 0 || close + 2 >= text.size() ||
           (text[close + 2] != 'Z' && text[close + 2] != 'X');
}

QString firstLine(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromLatin1(f.readLine(256)).trimmed();
}

// The newest modification time of the folder open as `dir` and of what is directly in it.
time_t lastTouched(int dir) {
    struct stat st {};
    // Failing fstat reports the current time, so the folder looks freshly touched and is kept.
    if (::fstat(dir, &st) != 0)
        return std::time(nullptr);
    time_t newest = st.st_mtime;
    // A description of its own: a duplicate would share the reading position.
    const int copy = ::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* d = copy >= 0 ? ::fdopendir(copy) : nullptr;
    if (!d) {
        if (copy >= 0)
            ::close(copy);
        return newest;
    }
    while (const dirent* e = ::readdir(d)) {
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0)
            continue;
        // Only direct entries count, and a link's own time rather than its target's.
        if (::fstatat(::dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0)
            newest = std::max(newest, st.st_mtime);
    }
    ::closedir(d);
    return newest;
}

} // namespace

SaveFolderOwner SaveFolderOwner::self() {
    // The host facts are computed once; the pid is read on every call rather than cached with
    // them.
    static const SaveFolderOwner owner = [] {
        SaveFolderOwner o;
        char name[HOST_NAME_MAX + 1] = {};
        // Passing one byte less than the buffer leaves its last zero in place even when the name
        // is cut short.
        if (::gethostname(name, sizeof name - 1) == 0)
            for (const char c : QByteArray(name).left(64))
                o.host += std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '_'
                              ? QLatin1Char(c)
                              : QLatin1Char('_');
        if (o.host.isEmpty())
            o.host = QStringLiteral("_");
        // Removing the dashes must leave exactly 32 lowercase hex digits; anything else becomes
        // "0", which removeDeadSaveFolders treats as unknown.
        o.boot = firstLine(QStringLiteral("/proc/sys/kernel/random/boot_id")).remove(u'-');
        static const QRegularExpression hex(QStringLiteral("^[0-9a-f]{32}$"));
        if (!hex.match(o.boot).hasMatch())
            o.boot = QStringLiteral("0");
        // "pid:[4026531836]"
        const QString space = QFile::symLinkTarget(QStringLiteral("/proc/self/ns/pid"));
        static const QRegularExpression number(QStringLiteral("\\[([0-9]{1,20})\\]"));
        const QRegularExpressionMatch m = number.match(space);
        // The namespace number is the bracketed inode of the /proc/self/ns/pid link.
        o.pidSpace = m.hasMatch() ? m.captured(1) : QStringLiteral("0");
        return o;
    }();
    SaveFolderOwner o = owner;
    o.pid = QCoreApplication::applicationPid();
    return o;
}

QString SaveFolderOwner::folderPrefix() const {
    // The three strings fill %1 to %3 and the pid fills %4, e.g. host "pc", namespace 4026531836,
    // pid 4711 gives ".~orvalis-pc-<boot>-4026531836-4711".
    return kPrefix + QStringLiteral("%1-%2-%3-%4").arg(host, boot, pidSpace).arg(pid);
}

SaveFolder::SaveFolder(const QString& parent) {
    QByteArray pattern =
        QFile::encodeName(parent + QLatin1Char('/') + SaveFolderOwner::self().folderPrefix() +
                          QStringLiteral("-XXXXXX"));
    // mkdtemp replaces the six X with random characters and creates the folder with mode 0700; on
    // failure m_path stays empty and errno is left as mkdtemp set it.
    if (::mkdtemp(pattern.data()))
        m_path = QFile::decodeName(pattern);
}

SaveFolder::~SaveFolder() {
    if (!m_path.isEmpty())
        removeTree(m_path);
}

void removeTree(const QString& path) {
    const QByteArray native = QFile::encodeName(path);
    // A link or plain file at `path` fails to open here and is then unlinked itself, never its
    // target.
    const int dir = ::open(native.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dir < 0) {
        ::unlink(native.constData());
        return;
    }
    removeContents(dir);
    ::rmdir(native.constData());
}

void removeDeadSaveFolders(const QString& parent, std::chrono::seconds abandonedAfter) {
    static const QRegularExpression ownedName(
        QStringLiteral("^\\.~orvalis-([A-Za-z0-9._]{1,64})-([0-9a-f]{32}|0)-([0-9]{1,20})-"
                       "([0-9]{1,10})-[A-Za-z0-9]{6}$"));
    // Earlier versions named the process only.
    static const QRegularExpression pidName(
        QStringLiteral("^\\.~orvalis-([0-9]{1,10})-[A-Za-z0-9]{6}$"));
    const SaveFolderOwner self = SaveFolderOwner::self();
    const QByteArray native = QFile::encodeName(parent);
    const int dir = ::open(native.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0)
        return;
    DIR* d = ::fdopendir(dir);
    if (!d) {
        ::close(dir);
        return;
    }
    const time_t now = std::time(nullptr);
    while (const dirent* e = ::readdir(d)) {
        // A cheap byte comparison skips unrelated entries before any decoding or matching.
        if (std::strncmp(e->d_name, ".~orvalis-", 10) != 0)
            continue;
        const QString name = QFile::decodeName(e->d_name);
        bool ours = false; // made on this host, in this PID namespace: its process can be asked
        qint64 pid = 0;
        if (const QRegularExpressionMatch m = ownedName.match(name); m.hasMatch()) {
            // Boot and namespace must be known: "0" could be anyone's.
            ours = m.captured(1) == self.host && m.captured(2) == self.boot &&
                   m.captured(3) == self.pidSpace && self.boot != QLatin1String("0") &&
                   self.pidSpace != QLatin1String("0");
            // The pid is only consulted when `ours` is true.
            pid = m.captured(4).toLongLong();
        } else if (!pidName.match(name).hasMatch()) {
            // Names of the older pid-only form carry no host facts, so they fall through with
            // `ours` false and are judged by age alone.
            continue;
        }
        // A folder whose maker still runs is kept regardless of its age.
        if (ours && processRuns(pid))
            continue;
        struct stat st {};
        // Only real directories, not links, owned by this effective user are touched.
        if (::fstatat(::dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
            continue;
        const int sub =
            ::openat(::dirfd(d), e->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (sub < 0)
            continue;
        // With the default of 24 hours, a foreign folder whose newest time, its own or that of
        // anything directly inside it, is 23 hours old is kept and one 25 hours old is removed.
        if (!ours && now - lastTouched(sub) < abandonedAfter.count()) {
            ::close(sub);
            continue;
        }
        removeContents(sub);
        ::unlinkat(::dirfd(d), e->d_name, AT_REMOVEDIR);
    }
    ::closedir(d);
}

} // namespace orv
