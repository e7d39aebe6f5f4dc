#include "folders/AddFolder.h"

#include "base/ErrorReport.h"
#include "base/RunError.h"
#include "folders/FileAttributes.h"
#include "folders/PathHelpers.h"

#include <QCoreApplication>
#include <QFile>
#include <QSet>
#include <QStringDecoder>
#include <cerrno>
#include <climits>
#include <dirent.h>
#include <memory>
#include <optional>
#include <sys/stat.h>

namespace orv {

// ---------------------------------------------------------------------------------------------
// Code pages

namespace {

// Windows-1252 bytes 0x80..0x9F and the characters they stand for; the five bytes that the code
// page leaves undefined map to the control characters of the same value, as Windows does.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

constexpr int kUnrepresentable = 63;

} // namespace

int AnsiCode(char32_t ch, CodePage codePage) {
    switch (codePage) {
    case CodePage::System:
        if ((ch >= 0xD800 && ch <= 0xDFFF) || ch > 0x10FFFF)
            return kUnrepresentable;
        return static_cast<int>(ch);
    case CodePage::Windows1252:
        if (ch < 0x80 || (ch >= 0xA0 && ch <= 0xFF))
            return static_cast<int>(ch);
        for (int i = 0; i < 32; ++i) {
            if (kCp1252High[i] == ch)
                return 0x80 + i;
        }
        return kUnrepresentable;
    }
    return kUnrepresentable;
}

bool HasUnusableChars(const QString& name, CodePage codePage) {
    const qsizetype size = name.size();
    for (qsizetype i = 0; i < size; ++i) {
        char32_t ch = name.at(i).unicode();
        if (QChar::isHighSurrogate(ch) && i + 1 < size && name.at(i + 1).isLowSurrogate()) {
            ch = QChar::surrogateToUcs4(name.at(i), name.at(i + 1));
            ++i;
        }
        const int code = AnsiCode(ch, codePage);
        if (code < 32 || (code >= 127 && code <= 159) || code == kUnrepresentable)
            return true;
    }
    return false;
}

// ---------------------------------------------------------------------------------------------
// Facts of this machine's file system

namespace {

struct DirCloser {
    void operator()(DIR* d) const { ::closedir(d); }
};
using DirHandle = std::unique_ptr<DIR, DirCloser>;

DirHandle openFolder(const QString& path) {
    DirHandle d(::opendir(QFile::encodeName(path).constData()));
    if (!d)
        throw fileSystemError(errno, path);
    return d;
}

// The next entry, nullptr at the end; a failure of the stream is raised.
dirent* nextEntry(DIR* d, const QString& path) {
    errno = 0;
    dirent* e = ::readdir(d);
    if (!e && errno != 0)
        throw fileSystemError(errno, path);
    return e;
}

bool isDotOrDotDot(const char* n) {
    return n[0] == '.' && (n[1] == '\0' || (n[1] == '.' && n[2] == '\0'));
}

bool isAscii(QLatin1StringView bytes) {
    for (const char c : bytes) {
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    }
    return true;
}

// A name as the file system holds it, in the encoding of file names (UTF-8). `valid` tells
// whether the bytes were valid in it; where they were not, the name holds "?", the code of a
// character that the code page cannot represent.
QString decodeName(const char* bytes, bool* valid) {
    const QLatin1StringView view(bytes);
    const qsizetype len = view.size();
    if (isAscii(view)) {
        *valid = true;
        return QString(view);
    }
    // Stateless: a sequence cut off at the end of the name is invalid too, not held back for
    // more input (that would decode "dir\xe9" as "dir").
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::ConvertInvalidToNull |
                                                       QStringConverter::Flag::Stateless);
    QString name = decoder(QByteArrayView(bytes, len));
    *valid = !decoder.hasError();
    if (!*valid)
        name.replace(QChar(u'\0'), QLatin1Char('?'));
    return name;
}

// IsExistingFile for an entry of an open folder, without rebuilding and resolving its path:
// an existing entry, links followed, that is no directory.
bool isExistingFileIn(DIR* folder, const char* name) {
    struct stat st {};
    return ::fstatat(::dirfd(folder), name, &st, 0) == 0 && !S_ISDIR(st.st_mode);
}

QString withoutTrailingSeparators(const QString& path) {
    QString p = path;
    while (p.size() > 1 && p.endsWith(kSeparator))
        p.chop(1);
    return p;
}

} // namespace

bool SystemFolderFacts::isFolder(const QString& path) const {
    return IsFolder(path);
}

FolderObject SystemFolderFacts::getFolder(const QString& path) const {
    const QString p = withoutTrailingSeparators(path);
    const QByteArray native = QFile::encodeName(p);
    struct stat own {};
    if (p.isEmpty() || ::lstat(native.constData(), &own) != 0)
        throw fileSystemError(p.isEmpty() ? ENOENT : errno, path);
    struct stat target = own;
    if (S_ISLNK(own.st_mode) && ::stat(native.constData(), &target) != 0)
        throw fileSystemError(errno, path);
    if (!S_ISDIR(target.st_mode))
        throw RunError(err::PathNotFound, QStringLiteral("Path not found: %1").arg(path));
    FolderObject f;
    f.path = path;
    f.attributes = attributesFrom(GetFileNamePart(p), own.st_mode, true);
    f.device = target.st_dev;
    f.inode = target.st_ino;
    return f;
}

bool SystemFolderFacts::isRootFolder(const FolderObject& folder) const {
    const QString p = withoutTrailingSeparators(folder.path);
    if (p == QString(kSeparator))
        return true;
    // A mount point lies on another device than its parent.
    struct stat parent {};
    if (::stat(QFile::encodeName(p + kSeparator + QLatin1String("..")).constData(), &parent) != 0)
        return false;
    return parent.st_dev != folder.device || parent.st_ino == folder.inode;
}

void SystemFolderFacts::forEachSubFolder(
    const FolderObject& folder,
    const std::function<void(const QString& name, bool decoded)>& child) const {
    const DirHandle d = openFolder(folder.path);
    while (dirent* e = nextEntry(d.get(), folder.path)) {
        if (isDotOrDotDot(e->d_name))
            continue;
        bool isDir = e->d_type == DT_DIR;
        if (e->d_type == DT_LNK || e->d_type == DT_UNKNOWN) {
            struct stat st {};
            isDir = ::fstatat(::dirfd(d.get()), e->d_name, &st, 0) == 0 && S_ISDIR(st.st_mode);
        }
        if (!isDir)
            continue;
        bool valid = true;
        const QString name = decodeName(e->d_name, &valid);
        child(name, valid);
    }
}

const FolderFacts& systemFolderFacts() {
    static const SystemFolderFacts facts;
    return facts;
}

// ---------------------------------------------------------------------------------------------
// What was passed over

void PassedOver::add(const QString& folder, Reason reason) {
    if (!m_places.isEmpty() && m_places.last().folder == folder &&
        m_places.last().reason == reason) {
        ++m_places.last().count;
        return;
    }
    m_places.append({folder, reason, 1});
}

int PassedOver::total() const {
    int n = 0;
    for (const Place& p : m_places)
        n += p.count;
    return n;
}

bool pathFits(const QString& path, PathFlavour limits) {
    if (limits == PathFlavour::Windows)
        return path.size() < 260;
    return QFile::encodeName(path).size() < PATH_MAX;
}

// ---------------------------------------------------------------------------------------------
// The walk

namespace {

const QString& walkLocation() {
    static const QString location =
        locationText(QStringLiteral("Kelvorn"), QStringLiteral("AddFolder"),
                     QStringLiteral("GetSubDirectories2016"));
    return location;
}

constexpr int kWindowsMaxName = 260;
constexpr int kSystemHiddenFolder = attr::Directory | attr::System | attr::Hidden;
constexpr int kSystemHiddenAlias = attr::ReparsePoint | kSystemHiddenFolder;

struct WalkState {
    Interaction& ui;
    QWidget* owner;
    const FolderFacts& facts;
    const WalkRules rules;
    const WalkHooks& hooks;
    // Folders entered so far in this walk, by device and inode.
    QSet<std::pair<quint64, quint64>> entered;
    bool stopped = false;

    void passOver(const QString& folder, PassedOver::Reason reason) const {
        if (hooks.passedOver)
            hooks.passedOver->add(folder, reason);
    }
};

// One turn of the event loop; afterwards the walk may have been asked to stop.
void yieldToEvents(WalkState& w) {
    QCoreApplication::processEvents();
    if (w.hooks.stopped())
        w.stopped = true;
}

// The folder that holds `folder` (both ending in a separator).
QString parentFolder(const QString& folder) {
    const qsizetype cut = folder.lastIndexOf(kSeparator, folder.size() - 2);
    return cut < 0 ? folder : folder.left(cut + 1);
}

bool mayEnter(const FolderFacts& facts, const FolderObject& folder) {
    return (folder.attributes != kSystemHiddenFolder && folder.attributes != kSystemHiddenAlias) ||
           facts.isRootFolder(folder);
}

// The Windows screens of a child folder's own name.
bool screenedOut(const QString& name, const WalkRules& rules) {
    if (rules.limits != PathFlavour::Windows)
        return false;
    return name.size() >= kWindowsMaxName || HasUnusableChars(name, rules.codePage) ||
           name.contains(QLatin1Char('?'));
}

const FolderObject& objectOf(const std::optional<FolderObject>& folder) {
    if (!folder)
        throw RunError(err::ObjectNotSet, QStringLiteral("Object variable not set"));
    return *folder;
}

void walk(QStringList& folders, bool recurse, WalkState& w) {
    ErrorTrap trap(w.ui, w.owner, walkLocation());
    const FolderFacts& facts = w.facts;
    QStringList sub;

    // Phase 1: the children of each listed folder. Until the first folder is entered, failures
    // go to the error box; from then on a failure ends the work on its folder silently.
    bool listing = false;
    auto run = [&](int line, auto&& statement) {
        if (listing)
            statement();
        else
            trap.step(line, statement);
    };
    auto check = [&](int line, auto&& condition) -> bool {
        return listing ? static_cast<bool>(condition()) : trap.test(line, condition);
    };

    // Entries removed below must not disturb the iteration over the others.
    const QStringList entries = folders;
    for (const QString& v : entries) {
        int pending = 0;
        bool repeated = false;
        try {
            if (check(108, [&] { return !facts.isFolder(v); }))
                continue;
            if (check(110, [&] { return !pathFits(v, w.rules.limits); })) {
                w.passOver(parentFolder(v), PassedOver::Reason::PathTooLong);
                continue;
            }
            std::optional<FolderObject> folder;
            run(112, [&] { folder = facts.getFolder(v); });
            run(114, [&] { yieldToEvents(w); });
            if (w.stopped)
                return;
            if (!check(116, [&] { return mayEnter(facts, objectOf(folder)); }))
                continue;
            if (folder && w.entered.contains({folder->device, folder->inode})) {
                repeated = true;
            } else {
                if (folder)
                    w.entered.insert({folder->device, folder->inode});
                listing = true;
                facts.forEachSubFolder(objectOf(folder), [&](const QString& name, bool decoded) {
                    if (w.stopped)
                        return;
                    yieldToEvents(w);
                    if (!decoded) {
                        w.passOver(v, PassedOver::Reason::Undecodable);
                        return;
                    }
                    if (screenedOut(name, w.rules)) {
                        w.passOver(v, PassedOver::Reason::NameScreen);
                        return;
                    }
                    if (name == QLatin1String(".") || name == QLatin1String(".."))
                        return;
                    QString child = v + name + kSeparator;
                    // Here a path too long to open is passed over where it is found; under
                    // Windows's limits it is listed and only not entered.
                    if (w.rules.limits == PathFlavour::Posix && !pathFits(child, w.rules.limits)) {
                        w.passOver(v, PassedOver::Reason::PathTooLong);
                        return;
                    }
                    sub.append(std::move(child));
                });
                if (w.stopped)
                    return;
            }
        } catch (...) {
            if (!listing)
                throw;
            pending = currentError().number();
        }
        // A folder that cannot be listed leaves the list, and so does one already walked
        // under another path (a link back into the tree would otherwise repeat it).
        if (pending == err::PermissionDenied || pending == err::PathNotFound || repeated) {
            const qsizetype at = folders.indexOf(v);
            if (at >= 0)
                folders.removeAt(at);
        }
    }

    // Phase 2: descend.
    trap.step(150, [&] {
        if (recurse && !sub.isEmpty())
            walk(sub, true, w);
    });
    if (w.stopped)
        return;

    // Phase 3: append the children and everything below them.
    for (const QString& v : std::as_const(sub)) {
        if (trap.test(154, [&] { return facts.isFolder(v); })) {
            trap.step(156, [&] { yieldToEvents(w); });
            if (w.stopped)
                return;
            if (trap.test(158, [&] { return mayEnter(facts, facts.getFolder(v)); }))
                trap.step(160, [&] { folders.append(v); });
        }
    }
}

} // namespace

void GetSubDirectories(QStringList& folders, bool recurse, Interaction& ui, QWidget* owner,
                       const FolderFacts& facts, const WalkHooks& hooks) {
    WalkState w{ui, owner, facts, facts.rules(), hooks, {}};
    walk(folders, recurse, w);
}

// ---------------------------------------------------------------------------------------------
// One folder's listing

NameArray ListFilesInFolder(const QString& folder, const QString& pattern, PassedOver* passedOver) {
    NameArray names;
    int upper = 100;
    int n = 0;
    names.m_elements.resize(upper);

    QString base = folder;
    if (!base.endsWith(kSeparator))
        base += kSeparator;

    const DirHandle d = openFolder(base);
    while (dirent* e = nextEntry(d.get(), base)) {
        if (e->d_type == DT_DIR)
            continue;
        // Most names are plain ASCII: they are matched as they are and only kept ones become
        // text.
        const QLatin1StringView bytes(e->d_name);
        QString name;
        if (isAscii(bytes)) {
            if (!WildcardMatch(pattern, bytes))
                continue;
        } else {
            bool valid = true;
            name = decodeName(e->d_name, &valid);
            if (!WildcardMatch(pattern, name))
                continue;
            // A name not valid in the encoding of file names cannot be opened under any text.
            if (!valid) {
                if (passedOver)
                    passedOver->add(base, PassedOver::Reason::Undecodable);
                continue;
            }
        }
        if (!isExistingFileIn(d.get(), e->d_name))
            continue;
        if (name.isNull())
            name = QString(bytes);
        ++n;
        if (n > upper) {
            upper += 50;
            names.m_elements.resize(upper);
        }
        names.m_elements[n - 1] = name;
    }

    if (n == 0) {
        names.m_lowerBound = 0;
        names.m_elements = QStringList{QString()};
    } else if (n < upper) {
        names.m_elements.resize(n);
    }
    return names;
}

} // namespace orv
