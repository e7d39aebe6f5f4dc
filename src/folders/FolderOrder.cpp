#include "folders/FolderOrder.h"

#include "folders/PathHelpers.h"

#include <QDir>
#include <algorithm>
#include <numeric>
#include <vector>

namespace orv {

QString pathBelowFolder(const QString& folder, const QString& file) {
    // The walk hands out paths below "<folder>/" with doubled separators collapsed.
    const QString prefix = CollapseBackslashes(folder + kSeparator);
    QString below =
        file.startsWith(prefix) ? file.mid(prefix.size()) : QDir(folder).relativeFilePath(file);
    if (kSeparator != QLatin1Char('/'))
        below.replace(kSeparator, QLatin1Char('/'));
    return below;
}

QStringList sortedBelowFolder(const QString& folder, const QStringList& files) {
    // Each key is worked out once: a folder may hold tens of thousands of files.
    QStringList keys;
    keys.reserve(files.size());
    for (const QString& f : files)
        keys.append(pathBelowFolder(folder, f));
    std::vector<qsizetype> order(static_cast<size_t>(files.size()));
    std::iota(order.begin(), order.end(), qsizetype{0});
    std::stable_sort(order.begin(), order.end(),
                     [&](qsizetype a, qsizetype b) { return keys.at(a) < keys.at(b); });
    QStringList sorted;
    sorted.reserve(files.size());
    for (qsizetype i : order)
        sorted.append(files.at(i));
    return sorted;
}

} // namespace orv
