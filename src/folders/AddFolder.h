#pragma once

#include "folders/PathHelpers.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

class QWidget;

namespace orv {

class Interaction;

// The 8-bit code page that stands for the system's one when folder names are screened.
enum class CodePage {
    // The encoding of file names here (UTF-8): a character's code is its code point.
    System,
    // Western Windows: the examples of unusable characters are stated in it.
    Windows1252,
};

// The code of one character (a Unicode code point) in `codePage`; 63 ("?") when the code page
// cannot represent it.
int AnsiCode(char32_t ch, CodePage codePage);

// True when the name holds a character whose code is below 32, from 127 through 159, or 63.
bool HasUnusableChars(const QString& name, CodePage codePage = CodePage::System);

// What the walk learns about one folder when it gets hold of it.
struct FolderObject {
    QString path;
    int attributes = 0;
    // Identity of the folder itself (links followed), so that a walk can tell a folder it has
    // already entered under another path.
    quint64 device = 0;
    quint64 inode = 0;
};

// The limits by which the walk passes over folders and names.
struct WalkRules {
    // Windows: a folder path of 260 characters or more is not entered; a child name of 260 or
    // more, with "?" or with a character that HasUnusableChars finds in `codePage`, is not
    // collected. POSIX: a folder whose path in its encoded form does not fit PATH_MAX is
    // passed over (nothing could open it); every name the system holds is taken. Under both, a name
    // that is no valid text in the encoding of file names is passed over: no path could be built
    // from it.
    PathFlavour limits = kNativeFlavour;
    CodePage codePage = CodePage::System;
};

// Whether a path stays below the longest path that `limits` allow.
bool pathFits(const QString& path, PathFlavour limits = kNativeFlavour);

// The five facts per folder that the walk needs from the file system.
class FolderFacts {
public:
    virtual ~FolderFacts() = default;

    // Whether the path is a folder; never fails.
    virtual bool isFolder(const QString& path) const = 0;
    // The folder object; raises a RunError (76 when there is no such folder).
    virtual FolderObject getFolder(const QString& path) const = 0;
    // Whether the folder is the root of a volume or share.
    virtual bool isRootFolder(const FolderObject& folder) const = 0;
    // Calls `child` with the own name of each child folder, in the file system's order; raises
    // a RunError when the folder cannot be listed. `decoded` is false for a name whose bytes
    // are no valid text; it arrives with "?" in their place.
    virtual void
    forEachSubFolder(const FolderObject& folder,
                     const std::function<void(const QString& name, bool decoded)>& child) const = 0;
    // The limits by which folders and names are passed over.
    virtual WalkRules rules() const { return {}; }
};

// What a folder intake passed over, by folder, so that a caller can tell its user.
class PassedOver {
public:
    enum class Reason {
        Undecodable, // names whose bytes are no valid text
        PathTooLong, // a folder (or file) whose path exceeds the limit
        NameScreen,  // names the Windows screens leave out
    };
    struct Place {
        QString folder;
        Reason reason;
        int count;
    };

    void add(const QString& folder, Reason reason);
    const QList<Place>& places() const { return m_places; }
    int total() const;

private:
    QList<Place> m_places;
};

// What a caller may hand the walk besides its folders.
struct WalkHooks {
    // Asked after each turn of the event loop; true ends the walk there (the window that
    // started it has been closed). The folder list is then incomplete.
    std::function<bool()> stopRequested;
    // Where passed-over names and folders are recorded; none when null.
    PassedOver* passedOver = nullptr;

    bool stopped() const { return stopRequested && stopRequested(); }
};

// The file system of this machine.
class SystemFolderFacts final : public FolderFacts {
public:
    explicit SystemFolderFacts(WalkRules rules = {}) : m_rules(rules) {}

    bool isFolder(const QString& path) const override;
    FolderObject getFolder(const QString& path) const override;
    bool isRootFolder(const FolderObject& folder) const override;
    void forEachSubFolder(
        const FolderObject& folder,
        const std::function<void(const QString& name, bool decoded)>& child) const override;
    WalkRules rules() const override { return m_rules; }

private:
    WalkRules m_rules;
};

const FolderFacts& systemFolderFacts();

// Expands `folders` (paths ending in a separator) in place: appends every folder below them,
// level by level, that passes the walk's screens, and drops the folders that cannot be listed.
// Reports unexpected failures in the error box, with the walk's own location text. A folder
// that this walk has already entered (a link back into the tree, or a second link to one
// folder) is not entered again and leaves the list. Folders and names are passed over by the
// facts' rules and recorded in `hooks`; a stop that `hooks` requests ends the walk at its next
// turn of the event loop.
void GetSubDirectories(QStringList& folders, bool recurse, Interaction& ui, QWidget* owner,
                       const FolderFacts& facts = systemFolderFacts(), const WalkHooks& hooks = {});

// The array of names that `ListFilesInFolder` returns: positions 1..n, or for no name a single
// empty text at position 0, so that a loop from 1 to the upper bound does nothing.
class NameArray {
public:
    int lowerBound() const { return m_lowerBound; }
    int upperBound() const { return m_lowerBound + static_cast<int>(m_elements.size()) - 1; }
    // The element at `position` (lowerBound..upperBound).
    const QString& at(int position) const { return m_elements.at(position - m_lowerBound); }
    // The elements in position order.
    const QStringList& elements() const { return m_elements; }

private:
    friend NameArray ListFilesInFolder(const QString& folder, const QString& pattern,
                                       PassedOver* passedOver);
    int m_lowerBound = 1;
    QStringList m_elements;
};

// The names of the files (hidden ones included, never folders) directly in `folder` that match
// the wildcard `pattern`, in the file system's order; names that the existence test cannot
// open are left out. Names that are no valid text are left out too, and recorded in
// `passedOver` when they would match. Raises a RunError when the folder cannot be listed.
NameArray ListFilesInFolder(const QString& folder, const QString& pattern,
                            PassedOver* passedOver = nullptr);

} // namespace orv
