#include "filelist/DropIntake.h"

#include "base/RunError.h"
#include "filelist/AddAllInFolder.h"
#include "filelist/FileList.h"
#include "folders/AddFolder.h"
#include "folders/FileAttributes.h"
#include "folders/FolderOrder.h"
#include "folders/PathHelpers.h"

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

// What the directory search for the item's own path (mask 16) would find, from the item's own
// attributes: an entry with a name that is neither hidden nor system. Reading the item itself
// spares re-reading its whole parent folder for every item of a big drop.
bool foundByFolderSearch(const QString& item, int attributes) {
    QString path = item;
    while (path.size() > 1 && path.endsWith(kSeparator))
        path.chop(1);
    return !GetFileNamePart(path).isEmpty() && !(attributes & (attr::Hidden | attr::System));
}

} // namespace

void addDroppedItems(FileList& list, const QStringList& items, Interaction& ui, QWidget* owner,
                     const std::function<bool()>& stopRequested) {
    const WalkHooks hooks{stopRequested, nullptr};
    for (const QString& item : items) {
        if (hooks.stopped())
            return;
        int a = 0;
        try {
            a = GetAttr(item);
        } catch (const RunError&) {
            continue; // no longer there
        }
        // A folder that is hidden fails the search and counts as a file item.
        if ((a & attr::Directory) && foundByFolderSearch(item, a))
            list.addMany(sortedBelowFolder(
                item, GatherFolderFiles(item, QStringLiteral("*"), ui, owner, nullptr, hooks)));
        else
            list.add(item);
    }
}

} // namespace orv
