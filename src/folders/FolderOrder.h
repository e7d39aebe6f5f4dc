#pragma once

#include <QString>
#include <QStringList>

namespace orv {

// The path of `file` below `folder`, with "/" between names whatever the system's separator,
// so that the same tree reads the same wherever it is mounted. `file` was found by a walk of
// `folder` (its path starts with the folder's, doubled separators collapsed).
QString pathBelowFolder(const QString& folder, const QString& file);

// `files`, found below `folder`, sorted by their path below it: the order in which the command
// line takes a folder's files, whatever order the file system listed them in.
QStringList sortedBelowFolder(const QString& folder, const QStringList& files);

} // namespace orv
