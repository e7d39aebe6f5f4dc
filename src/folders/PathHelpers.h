#pragma once

#include <QString>

namespace orv {

// Paths use the platform's separator; the text helpers also know the Windows flavour, whose
// leading pair of separators marks a network share.
enum class PathFlavour { Windows, Posix };

#ifdef Q_OS_WIN
inline constexpr PathFlavour kNativeFlavour = PathFlavour::Windows;
#else
inline constexpr PathFlavour kNativeFlavour = PathFlavour::Posix;
#endif

constexpr QChar separatorOf(PathFlavour flavour) {
    return flavour == PathFlavour::Windows ? QChar(u'\\') : QChar(u'/');
}
inline constexpr QChar kSeparator = separatorOf(kNativeFlavour);

// The text after the last separator.
QString GetFileNamePart(const QString& path, PathFlavour flavour = kNativeFlavour);

// The text before the last ".", unchanged when there is none or it is the first character.
QString StripExtension(const QString& fileName);

// Collapses doubled separators left by joining a folder that already ends in one. A leading run
// becomes the share prefix "\\" (Windows) or a single "/" (POSIX); every later run of n
// separators becomes ceil(n/2) in a single left-to-right pass.
QString CollapseBackslashes(const QString& path, PathFlavour flavour = kNativeFlavour);

// True when the path names a directory (a link to one included); false on any failure.
bool IsFolder(const QString& path);

// True for an existing entry that is not a directory, opened without read or write access;
// false for folders, missing paths and names the file system cannot take.
bool IsExistingFile(const QString& path);

// True when the entry's time of last modification can be read.
bool FileExistsByDate(const QString& path);

} // namespace orv
