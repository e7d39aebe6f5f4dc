#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QPoint>

namespace orv {

// Windows icon (.ico) and cursor (.cur) files: an ICONDIR of type 1 or 2, one entry per image,
// each image a 32-bit DIB followed by its AND mask. A cursor entry carries the hotspot.
enum class IconFileType : quint16 { Icon = 1, Cursor = 2 };

struct IconImage {
    QImage image;   // at most 256 x 256
    QPoint hotspot; // cursors only
};

QByteArray encodeIconFile(IconFileType type, const QList<IconImage>& images);

// The first image of an icon or cursor file and its hotspot (the image's centre for an icon).
// Raises error 481 (invalid picture) for anything that is not such a file, 75 when it cannot
// be read.
IconImage loadIconFile(const QString& path);

} // namespace orv
