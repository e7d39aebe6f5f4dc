/*
 * Makes every missing folder of a path with mode 0700, then checks that the last one is a real
 * folder owned by this user and clears its group and other bits.
 */
#include "engine/PrivateFolder.h"

#include "base/RunError.h"

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace orv {

namespace {

// mkdir -p; folders it creates get mode 0700.
void makePath(const QString& path) {
    const QByteArray native = QFile::encodeName(QFileInfo(path).absoluteFilePath());
    // Stops at each slash and at the end, so "/a/b" tries "/a", then "/a/b"; starting at 1 skips
    // the root's slash.
    for (qsizetype i = 1; i <= native.size(); ++i) {
        if (i < native.size() && native[i] != '/')
            continue;
        const QByteArray part = native.left(i);
        // Existing folders pass unchanged and keep their mode.
        if (::mkdir(part.constData(), 0700) != 0 && errno != EEXIST)
            throw fileSystemError(errno, QFile::decodeName(part));
    }
}

} // namespace

void ensurePrivateFolder(const QString& path) {
    makePath(path);
    const QByteArray native = QFile::encodeName(path);

    struct stat st {};
    // lstat rather than stat, so a link at the path is seen, not followed.
    if (::lstat(native.constData(), &st) != 0)
        throw fileSystemError(errno, path);
    if (S_ISLNK(st.st_mode) || !S_ISDIR(st.st_mode))
        throw RunError(err::PathFileAccess,
                       QStringLiteral("Not a private folder (a link or a file): %1").arg(path));
    if (st.st_uid != ::geteuid())
        throw RunError(err::PermissionDenied,
                       QStringLiteral("The folder belongs to another user: %1").arg(path));
    // Mode 0755 becomes 0700.
    if ((st.st_mode & 077) != 0 && ::chmod(native.constData(), 0700) != 0)
        throw fileSystemError(errno, path);
}

} // namespace orv
