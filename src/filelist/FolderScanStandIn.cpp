// STAND-IN until the folder scan lands; see FolderScanStandIn.h.

#include "filelist/FolderScanStandIn.h"

#include "folders/FileAttributes.h"
#include "folders/PathHelpers.h"
#include "shell/RunError.h"

#include <QFile>
#include <cerrno>
#include <dirent.h>

namespace orv::standin {

void GetSubDirectories(QStringList&, bool) {}

// Lists only the folder's own entries; no subfolder is entered.
QStringList ListFilesInFolder(const QString& folder, const QString& pattern) {
    QString base = folder;
    if (!base.endsWith(kSeparator))
        base.append(kSeparator);
    // The separator is appended so that each name can be joined straight onto base.
    DIR* d = ::opendir(QFile::encodeName(base).constData());
    if (!d)
        throw fileSystemError(errno, folder);
    QStringList names;
    while (const dirent* e = ::readdir(d)) {
        const QString name = QFile::decodeName(e->d_name);
        if (name == QLatin1String(".") || name == QLatin1String(".."))
            continue;
        // Each name must match the wildcard and pass IsExistingFile on its full path, which leaves
        // folders out.
        if (WildcardMatch(pattern, name) && IsExistingFile(base + name))
            names.append(name);
    }
    ::closedir(d);
    return names;
}

} // namespace orv::standin
