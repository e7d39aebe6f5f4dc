#pragma once

#include "folders/AddFolder.h"

#include <QString>
#include <QStringList>
#include <functional>

class QWidget;

namespace orv {

class ErrorTrap;
class FileList;
class Interaction;

// The location text of the add-all-in-folder command's error box.
QString addAllInFolderLocation();

// The files that the add-all-in-folder command takes from `folder` and every folder below it,
// in the walk's order (folder by folder, each as the file system lists it): names matching "*." +
// `extension` (letter case ignored; "*" takes every file), except names starting with "~" and files
// whose attribute value is exactly 34 (hidden, archive), each path with doubled separators
// collapsed. With a trap, the steps report failures at the command's line labels and go on; without
// one (an intake that has no error box of its own), a folder whose listing fails is left out and a
// file whose attributes cannot be read is skipped. The walk reports its own failures through
// `ui`. What is passed over is recorded in `hooks`; when `hooks` asks the walk to stop, no file
// is gathered.
QStringList GatherFolderFiles(const QString& folder, const QString& extension, Interaction& ui,
                              QWidget* owner, ErrorTrap* trap, const WalkHooks& hooks = {});
QStringList GatherFolderFiles(const QString& folder, const QString& extension, Interaction& ui,
                              QWidget* owner, ErrorTrap* trap, const FolderFacts& facts,
                              const WalkHooks& hooks = {});

// The "Add All PPTX File(s) In Folder" command: asks for an extension and a folder, remembers
// both ("Extension", "LastFolder") and appends every matching file below the folder to `list`,
// sorted by its path below the folder.
// `setMousePointer` sets the window's pointer value (11 hourglass, 0 default). Once
// `stopRequested` answers true (the window has been closed) the walk ends and nothing is added.
void addAllInFolder(Interaction& ui, QWidget* owner, FileList& list,
                    const std::function<void(int)>& setMousePointer,
                    const std::function<bool()>& stopRequested = {});

} // namespace orv
