#pragma once

#include <QStringList>
#include <functional>

class QMimeData;
class QWidget;

namespace orv {

class FileList;
class Interaction;

// True when the dragged data carries a list of local files (what a file manager drags).
bool offersFileList(const QMimeData* data);

// The dropped local paths, in the order the drag source lists them.
QStringList droppedPaths(const QMimeData* data);

// The drop: each file item is appended exactly as delivered; each folder item contributes every
// file below it, sorted by its path below the folder, except names beginning with "~", entries that
// do not open as files and files that are hidden and archive only (attribute value 34). A folder
// that is itself hidden fails the directory search and counts as a file item. Items that no longer
// exist are left out. Folders are walked to every depth, level by level; the walk reports its own
// failures. Once `stopRequested` answers true (the window has been closed) the walk ends and the
// drop with it.
void addDroppedItems(FileList& list, const QStringList& items, Interaction& ui, QWidget* owner,
                     const std::function<bool()>& stopRequested = {});

} // namespace orv
