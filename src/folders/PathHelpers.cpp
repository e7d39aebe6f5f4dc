/*
 * Helpers for separator-delimited paths: text operations on the file-name part, the extension and
 * doubled separators, plus system status checks that turn any failure into false. The text helpers
 * take an explicit flavour, so Windows-style paths can be handled on any platform, and the status
 * checks hand the path to the system calls through QFile::encodeName.
 */
#include "folders/PathHelpers.h"

#include <QFile>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orv {

QString GetFileNamePart(const QString& path, PathFlavour flavour) {
    // With no separator lastIndexOf gives -1, so mid(0) returns the whole path; "a/b/c.pptx" gives
    // "c.pptx".
    const qsizetype p = path.lastIndexOf(separatorOf(flavour));
    return path.mid(p + 1);
}

QString StripExtension(const QString& fileName) {
    const qsizetype p = fileName.lastIndexOf(QLatin1Char('.'));
    // p >= 1 keeps a name such as ".profile" whole, while "a.b.pptx" becomes "a.b".
    return p >= 1 ? fileName.left(p) : fileName;
}

namespace {

QString replacePairs(QStringView text, QChar sep) {
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        out.append(text[i]);
        // Keeping the first of a pair and skipping the second turns "a///b" into "a//b": three
        // separators become two.
        if (text[i] == sep && i + 1 < text.size() && text[i + 1] == sep)
            ++i;
    }
    return out;
}

} // namespace

QString CollapseBackslashes(const QString& path, PathFlavour flavour) {
    const QChar sep = separatorOf(flavour);
    const QChar pair[2] = {sep, sep};
    // Most paths hold no pair at all; they come back as they are, without a copy.
    const bool hasPair = path.contains(QStringView(pair, 2));
    if (path.isEmpty() || path.front() != sep)
        return hasPair ? replacePairs(path, sep) : path;
    if (!hasPair && flavour == PathFlavour::Posix)
        return path;
    qsizetype k = 1;
    while (k < path.size() && path[k] == sep)
        ++k;
    // A POSIX leading run becomes one "/", so "//x//y" gives "/x/y".
    const QString prefix = flavour == PathFlavour::Windows ? QString(2, sep) : QString(sep);
    return prefix + replacePairs(QStringView(path).mid(k), sep);
}

bool IsFolder(const QString& path) {
    struct stat st {};
    return !path.isEmpty() && ::stat(QFile::encodeName(path).constData(), &st) == 0 &&
           S_ISDIR(st.st_mode);
}

bool IsExistingFile(const QString& path) {
    if (path.isEmpty())
        return false;
    const int fd = ::open(QFile::encodeName(path).constData(), O_PATH | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st {};
    const bool ok = ::fstat(fd, &st) == 0 && !S_ISDIR(st.st_mode);
    ::close(fd);
    return ok;
}

bool FileExistsByDate(const QString& path) {
    struct stat st {};
    return !path.isEmpty() && ::stat(QFile::encodeName(path).constData(), &st) == 0;
}

} // namespace orv
