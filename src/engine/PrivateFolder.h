#pragma once

#include <QString>

namespace orv {

// Makes `path` (and missing parents) a folder that only this user can enter: created with mode
// 0700, an existing one tightened to 0700. Throws RunError when the path is a link, is not a
// folder, belongs to someone else or cannot be made.
void ensurePrivateFolder(const QString& path);

} // namespace orv
