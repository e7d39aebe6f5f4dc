#pragma once

#include <QLatin1StringView>
#include <QString>

namespace orv {

// Attribute bits as the Windows file system reports them, read off POSIX entries:
// hidden = the name begins with ".", system never, directory, archive on every non-directory,
// reparse point = a symbolic link.
namespace attr {
inline constexpr int Normal = 0;
inline constexpr int Hidden = 2;
inline constexpr int System = 4;
inline constexpr int Directory = 16;
inline constexpr int Archive = 32;
inline constexpr int ReparsePoint = 1024;
} // namespace attr

// The attribute value of an entry; raises a RunError (53 or 76, 70, ...) when it cannot be read.
int GetAttr(const QString& path);

// The attribute value from an entry's own name and lstat() mode; `targetIsDir` tells, for a
// link, whether it leads to a directory.
int attributesFrom(const QString& name, unsigned mode, bool targetIsDir);

// Windows wildcard matching of a file name: letter case ignored, "*" any run, "?" one
// character, and "*.*" matches every name, names without a dot included.
bool WildcardMatch(const QString& pattern, const QString& name);
// The same for a name held as Latin-1 (ASCII) bytes.
bool WildcardMatch(const QString& pattern, QLatin1StringView name);

// The first entry of the folder part of `pathPattern` whose name matches its last part, as the
// runtime's directory search does: plain entries always, directories only with `mask` bit 16,
// hidden or system entries only with their bits in `mask`. "" when nothing matches.
QString Dir(const QString& pathPattern, int mask);

} // namespace orv
