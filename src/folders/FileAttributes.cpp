/*
 * Turns POSIX file facts into attribute bits, matches names against "*" and "?" patterns without
 * regard to case, and finds the first folder entry that matches a pattern and a mask. GetAttr runs
 * lstat on the path, and for a link also stat on its target, then passes both results to
 * attributesFrom. Dir splits its argument into a folder and a pattern, reads the entries in order,
 * and filters each one through WildcardMatch and then GetAttr. It stops at the first entry that
 * passes.
 */
#include "folders/FileAttributes.h"

#include "base/RunError.h"
#include "folders/PathHelpers.h"

#include <QFile>
#include <cerrno>
#include <dirent.h>
#include <sys/stat.h>

namespace orv {

// Take the name ".cache", a plain directory: the result is Directory plus Hidden. A link to a file
// gives ReparsePoint plus Archive.
int attributesFrom(const QString& name, unsigned mode, bool targetIsDir) {
    int a = 0;
    if (S_ISLNK(mode)) {
        a |= attr::ReparsePoint;
        a |= targetIsDir ? attr::Directory : attr::Archive;
    } else {
        a |= S_ISDIR(mode) ? attr::Directory : attr::Archive;
    }
    if (name.startsWith(QLatin1Char('.')))
        a |= attr::Hidden;
    return a;
}

int GetAttr(const QString& path) {
    const QByteArray native = QFile::encodeName(path);
    struct stat st {};
    if (path.isEmpty() || ::lstat(native.constData(), &st) != 0)
        throw fileSystemError(path.isEmpty() ? ENOENT : errno, path, true);
    bool targetIsDir = false;
    if (S_ISLNK(st.st_mode)) {
        struct stat target {};
        // A broken link fails stat and is counted as a file (Archive).
        targetIsDir = ::stat(native.constData(), &target) == 0 && S_ISDIR(target.st_mode);
    }
    QString name = path;
    // Trailing separators are removed so that "/a/b/" yields the name "b". The size check keeps
    // "/" whole.
    while (name.size() > 1 && name.endsWith(kSeparator))
        name.chop(1);
    return attributesFrom(GetFileNamePart(name), st.st_mode, targetIsDir);
}

namespace {

bool sameLetter(QChar a, QChar b) {
    const char16_t x = a.unicode();
    const char16_t y = b.unicode();
    if (x < 0x80 && y < 0x80) {
        auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c; };
        return lower(x) == lower(y);
    }
    return a.toCaseFolded() == b.toCaseFolded();
}

// One template serves both QString and Latin-1 names. On a mismatch after a "*", the star absorbs
// one more character and matching resumes. Take "a*c" against "abcc": "b" forces one retry, the
// first "c" matches but leaves a character over, and a second retry matches the last "c".
template <class Name> bool matchFrom(QStringView p, Name n) {
    // Iterative matching with one backtrack point for the last "*".
    qsizetype pi = 0, ni = 0, starP = -1, starN = 0;
    while (ni < n.size()) {
        if (pi < p.size() && p[pi] == QLatin1Char('*')) {
            starP = pi++;
            starN = ni;
        } else if (pi < p.size() &&
                   (p[pi] == QLatin1Char('?') || sameLetter(p[pi], QChar(n[ni])))) {
            ++pi;
            ++ni;
        } else if (starP >= 0) {
            pi = starP + 1;
            ni = ++starN;
        } else {
            return false;
        }
    }
    // Stars left at the end of the pattern match nothing, so "ab*" matches "ab".
    while (pi < p.size() && p[pi] == QLatin1Char('*'))
        ++pi;
    return pi == p.size();
}

} // namespace

bool WildcardMatch(const QString& pattern, const QString& name) {
    // This shortcut lets "*.*" match names without a dot too, such as "README", which matchFrom
    // alone would reject.
    if (pattern == QLatin1String("*.*") || pattern == QLatin1String("*"))
        return true;
    return matchFrom(pattern, QStringView(name));
}

bool WildcardMatch(const QString& pattern, QLatin1StringView name) {
    if (pattern == QLatin1String("*.*") || pattern == QLatin1String("*"))
        return true;
    return matchFrom(pattern, name);
}

QString Dir(const QString& pathPattern, int mask) {
    QString path = pathPattern;
    while (path.size() > 1 && path.endsWith(kSeparator))
        path.chop(1);
    const qsizetype cut = path.lastIndexOf(kSeparator);
    // For "notes" the folder is "." and the pattern is "notes". For "/x" the folder is "/". For
    // "/a/b*.txt" the folder is "/a" and the pattern is "b*.txt".
    const QString folder =
        cut < 0 ? QStringLiteral(".") : (cut == 0 ? QString(kSeparator) : path.left(cut));
    const QString pattern = path.mid(cut + 1);
    if (pattern.isEmpty())
        return QString();

    DIR* d = ::opendir(QFile::encodeName(folder).constData());
    // A folder that cannot be opened gives the same empty result as no match.
    if (!d)
        return QString();
    QString found;
    while (dirent* e = ::readdir(d)) {
        const QString name = QFile::decodeName(e->d_name);
        if (name == QLatin1String(".") || name == QLatin1String(".."))
            continue;
        if (!WildcardMatch(pattern, name))
            continue;
        int a = 0;
        try {
            // An entry that GetAttr cannot stat is skipped rather than reported.
            a = GetAttr(folder == QString(kSeparator) ? folder + name : folder + kSeparator + name);
        } catch (const RunError&) {
            continue;
        }
        // An entry is kept only if the mask includes each of its Directory, Hidden and System
        // bits. The Archive bit never filters an entry out.
        if ((a & attr::Directory) && !(mask & attr::Directory))
            continue;
        if ((a & attr::Hidden) && !(mask & attr::Hidden))
            continue;
        if ((a & attr::System) && !(mask & attr::System))
            continue;
        found = name;
        break;
    }
    ::closedir(d);
    return found;
}

} // namespace orv
