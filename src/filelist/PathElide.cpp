#include "filelist/PathElide.h"

namespace orv {

QString elidePath(const QString& path, const QFontMetrics& metrics, int width, QChar separator) {
    if (metrics.horizontalAdvance(path) <= width)
        return path;
    const qsizetype cut = path.lastIndexOf(separator) + 1;
    const QString name = path.mid(cut);
    const QString folders = path.left(cut);
    const int nameWidth = metrics.horizontalAdvance(name);
    // The folders need room for at least "…/" to show that the name is not all there is.
    const int foldersRoom = width - nameWidth;
    const QString least = QString(QChar(0x2026)) + separator;
    if (folders.isEmpty() || foldersRoom < metrics.horizontalAdvance(least))
        return metrics.elidedText(name, Qt::ElideMiddle, width);
    const QString shown = metrics.elidedText(folders, Qt::ElideMiddle, foldersRoom);
    // Where only the ellipsis would show, it shows with the separator.
    return (shown.endsWith(separator) ? shown : least) + name;
}

} // namespace orv
