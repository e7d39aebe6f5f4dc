#include "filelist/DropIntake.h"

#include "filelist/FileList.h"
#include "folders/AddAllInFolder.h"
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

void addDroppedItems(FileList& list, const QStringList& items, Interaction& ui, QWidget* owner) {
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
            list.addMany(GatherFolderFiles(item, QStringLiteral("*"), ui, owner, nullptr));
        else
            list.add(item);
    }
}

} // namespace orv
