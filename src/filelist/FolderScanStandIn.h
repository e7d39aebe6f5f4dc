#pragma once

// STAND-IN, to be deleted when the folder scan lands: GetSubDirectories2016 and
// ListFilesInFolder replace these two in DropIntake.cpp. Until then a dropped folder gives only
// its own files, none from its subfolders.

#include <QStringList>

namespace orv::standin {

// Leaves the folder list as it is: no subfolders are added.
void GetSubDirectories(QStringList& folderList, bool recurse);

// The bare names of the folder's own files matching `pattern` (hidden ones included, folders
// never), in the order the file system delivers them, each passing IsExistingFile. Raises a
// RunError when the folder cannot be listed.
QStringList ListFilesInFolder(const QString& folder, const QString& pattern);

} // namespace orv::standin
