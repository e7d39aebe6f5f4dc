#include "filelist/DropIntake.h"

#include "filelist/FileList.h"
#include "filelist/FolderScanStandIn.h"
#include "folders/FileAttributes.h"
#include "folders/PathHelpers.h"
#include "shell/RunError.h"

#include <QDir>
#include <QMimeData>
#include <QUrl>
#include <algorithm>

namespace orv {

bool offersFileList(const QMimeData* data) {
    if (!data || !data->hasUrls())
        return false;
    const QList<QUrl> urls = data->urls();
    return std::any_of(urls.begin(), urls.end(), [](const QUrl& u) { return u.isLocalFile(); });
}

QStringList droppedPaths(const QMimeData* data) {
    QStringList paths;
    if (!data)
        return paths;
    for (const QUrl& u : data->urls())
        if (u.isLocalFile())
            paths.append(QDir::toNativeSeparators(u.toLocalFile()));
    return paths;
}

namespace {

void addFolderItem(FileList& list, const QString& item) {
    QStringList folders{item + kSeparator};
    standin::GetSubDirectories(folders, true);
    for (QString v : std::as_const(folders)) {
        v.chop(1);
        QStringList names;
        try {
            names = standin::ListFilesInFolder(v, QStringLiteral("*.*"));
        } catch (const RunError&) {
            continue; // a folder that cannot be listed gives nothing
        }
        for (const QString& name : std::as_const(names)) {
            if (name.startsWith(QLatin1Char('~')))
                continue;
            const QString path = v + kSeparator + name;
            if (!IsExistingFile(path))
                continue;
            int a = 0;
            try {
                a = GetAttr(path);
            } catch (const RunError&) {
                continue; // gone since the listing
            }
            if (a == attr::Hidden + attr::Archive)
                continue;
            list.add(CollapseBackslashes(path));
        }
    }
}

} // namespace

void addDroppedItems(FileList& list, const QStringList& items) {
    for (const QString& item : items) {
        // Both tests are always made: the search leaves out hidden folders, the attributes
        // leave out plain files.
        const bool found = !Dir(item, attr::Directory).isEmpty();
        int a = 0;
        try {
            a = GetAttr(item);
        } catch (const RunError&) {
            continue; // no longer there
        }
        if (found && (a & attr::Directory))
            addFolderItem(list, item);
        else
            list.add(item);
    }
}

} // namespace orv
