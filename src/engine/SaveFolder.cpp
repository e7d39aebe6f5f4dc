#include "engine/SaveFolder.h"

#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orv {

namespace {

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
        if (::unlinkat(::dirfd(d), name, 0) == 0 || (errno != EISDIR && errno != EPERM))
            continue;
        const int sub = ::openat(::dirfd(d), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (sub >= 0) {
            removeContents(sub);
            ::unlinkat(::dirfd(d), name, AT_REMOVEDIR);
        }
    }
    ::closedir(d);
}

// True while a process of that number runs (or exists and is not ours to signal); one that has
// ended but was not yet collected by its parent has ended.
bool processRuns(qint64 pid) {
    if (pid <= 0 || (::kill(pid_t(pid), 0) != 0 && errno != EPERM))
        return false;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    // "pid (name) S ...": the state follows the last ')'.
    const QByteArray text = stat.read(4096);
    const qsizetype close = text.lastIndexOf(')');
    return close < 0 || close + 2 >= text.size() ||
           (text[close + 2] != 'Z' && text[close + 2] != 'X');
}

} // namespace

SaveFolder::SaveFolder(const QString& parent) {
    QByteArray pattern = QFile::encodeName(parent + QLatin1Char('/') + kPrefix +
                                           QString::number(QCoreApplication::applicationPid()) +
                                           QStringLiteral("-XXXXXX"));
    if (::mkdtemp(pattern.data()))
        m_path = QFile::decodeName(pattern);
}

SaveFolder::~SaveFolder() {
    if (!m_path.isEmpty())
        removeTree(m_path);
}

void removeTree(const QString& path) {
    const QByteArray native = QFile::encodeName(path);
    const int dir = ::open(native.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dir < 0) {
        ::unlink(native.constData());
        return;
    }
    removeContents(dir);
    ::rmdir(native.constData());
}

void removeDeadSaveFolders(const QString& parent) {
    static const QRegularExpression name(
        QStringLiteral("^\\.~orvalis-([0-9]{1,10})-[A-Za-z0-9]{6}$"));
    const QByteArray native = QFile::encodeName(parent);
    const int dir = ::open(native.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0)
        return;
    DIR* d = ::fdopendir(dir);
    if (!d) {
        ::close(dir);
        return;
    }
    while (const dirent* e = ::readdir(d)) {
        if (std::strncmp(e->d_name, ".~orvalis-", 10) != 0)
            continue;
        const QRegularExpressionMatch m = name.match(QFile::decodeName(e->d_name));
        if (!m.hasMatch() || processRuns(m.captured(1).toLongLong()))
            continue;
        struct stat st {};
        if (::fstatat(::dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
            continue;
        const int sub =
            ::openat(::dirfd(d), e->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (sub < 0)
            continue;
        removeContents(sub);
        ::unlinkat(::dirfd(d), e->d_name, AT_REMOVEDIR);
    }
    ::closedir(d);
}

} // namespace orv
