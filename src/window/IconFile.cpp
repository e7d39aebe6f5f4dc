/*
 * Writes and reads Windows icon and cursor files. encodeIconFile writes the 6-byte directory, one
 * 16-byte entry per image, then each image's DIB as built by dibOf, adding up the entry offsets as
 * the DIBs are placed. loadIconFile checks the directory itself, leaves decoding the first image
 * to Qt's "ico" image reader, and for a cursor takes the hotspot from the first entry.
 */
#include "window/IconFile.h"

#include "base/RunError.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QtEndian>

namespace orv {

namespace {

constexpr int kDirSize = 6;
constexpr int kEntrySize = 16;
constexpr int kInfoHeaderSize = 40;

// Values are cut to 16 bits and written little-endian whatever the host's byte order.
void put16(QByteArray& out, int v) {
    const quint16 le = qToLittleEndian(static_cast<quint16>(v));
    out.append(reinterpret_cast<const char*>(&le), 2);
}

void put32(QByteArray& out, qint64 v) {
    const quint32 le = qToLittleEndian(static_cast<quint32>(v));
    out.append(reinterpret_cast<const char*>(&le), 4);
}

int get16(const QByteArray& in, int at) {
    // The caller must make sure at + 2 bytes exist; loadIconFile checks the length before reading.
    return qFromLittleEndian<quint16>(in.constData() + at);
}

// The 32-bit DIB of one image: header (height doubled for the mask), colour rows bottom-up in
// BGRA order, then the 1-bit AND mask (set = transparent), rows padded to 4 bytes.
QByteArray dibOf(const QImage& source) {
    const QImage img = source.convertToFormat(QImage::Format_ARGB32);
    const int w = img.width();
    const int h = img.height();
    // One bit per pixel, padded to 32 bits: width 20 gives (51 / 32) * 4 = 4 bytes, width 33 gives
    // 8.
    const int maskStride = ((w + 31) / 32) * 4;
    QByteArray out;
    put32(out, kInfoHeaderSize);
    put32(out, w);
    put32(out, 2 * h);
    put16(out, 1);  // planes
    put16(out, 32); // bits per pixel
    put32(out, 0);  // BI_RGB
    // Image size is the colour bytes plus the mask: 32 x 32 gives 4096 + 128 = 4224.
    put32(out, qint64(w) * h * 4 + qint64(maskStride) * h);
    // The last four fields are zero, which brings the header to 4 + 4 + 4 + 2 + 2 + 4 + 4 + 16 =
    // 40 bytes.
    for (int i = 0; i < 4; ++i)
        put32(out, 0);
    for (int y = h - 1; y >= 0; --y) {
        const auto* row = reinterpret_cast<const QRgb*>(img.constScanLine(y));
        for (int x = 0; x < w; ++x) {
            const QRgb p = row[x];
            out.append(char(qBlue(p))).append(char(qGreen(p))).append(char(qRed(p)));
            out.append(char(qAlpha(p)));
        }
    }
    for (int y = h - 1; y >= 0; --y) {
        QByteArray bits(maskStride, '\0');
        const auto* row = reinterpret_cast<const QRgb*>(img.constScanLine(y));
        for (int x = 0; x < w; ++x)
            if (qAlpha(row[x]) == 0)
                bits[x / 8] = char(bits[x / 8] | (0x80 >> (x % 8)));
        out.append(bits);
    }
    return out;
}

RunError invalidPicture(const QString& path) {
    return RunError(err::InvalidPicture, QStringLiteral("Invalid picture: %1").arg(path));
}

} // namespace

QByteArray encodeIconFile(IconFileType type, const QList<IconImage>& images) {
    QByteArray out;
    put16(out, 0);
    put16(out, static_cast<int>(type));
    put16(out, static_cast<int>(images.size()));
    QList<QByteArray> dibs;
    for (const IconImage& i : images)
        dibs.append(dibOf(i.image));
    // The first DIB follows the directory: with two images it begins at 6 + 32 = 38.
    qint64 offset = kDirSize + kEntrySize * images.size();
    for (qsizetype n = 0; n < images.size(); ++n) {
        const QImage& img = images[n].image;
        // Widths and heights of 256 or more are written as 0, the format's way of storing 256.
        out.append(char(img.width() >= 256 ? 0 : img.width()));
        out.append(char(img.height() >= 256 ? 0 : img.height()));
        out.append('\0'); // colour count: not a palette image
        out.append('\0');
        if (type == IconFileType::Cursor) {
            // A cursor entry stores its hotspot in the two fields where an icon entry has planes
            // and bit count.
            put16(out, images[n].hotspot.x());
            put16(out, images[n].hotspot.y());
        } else {
            put16(out, 1);
            put16(out, 32);
        }
        put32(out, dibs[n].size());
        put32(out, offset);
        offset += dibs[n].size();
    }
    for (const QByteArray& d : dibs)
        out.append(d);
    return out;
}

IconImage loadIconFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw RunError(err::PathFileAccess,
                       QStringLiteral("Cannot read %1: %2").arg(path, file.errorString()));
    const QByteArray bytes = file.readAll();
    // The file needs the directory and at least one entry, a reserved word of 0 and an image count
    // of at least 1.
    if (bytes.size() < kDirSize + kEntrySize || get16(bytes, 0) != 0 || get16(bytes, 4) < 1)
        throw invalidPicture(path);
    const int type = get16(bytes, 2);
    if (type != int(IconFileType::Icon) && type != int(IconFileType::Cursor))
        throw invalidPicture(path);

    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "ico");
    IconImage result;
    result.image = reader.read();
    if (result.image.isNull())
        throw invalidPicture(path);
    // The cursor hotspot is read from bytes 4 and 6 of the first entry; an icon's is its centre,
    // so 32 x 32 gives (16, 16).
    result.hotspot = type == int(IconFileType::Cursor)
                         ? QPoint(get16(bytes, kDirSize + 4), get16(bytes, kDirSize + 6))
                         : QPoint(result.image.width() / 2, result.image.height() / 2);
    return result;
}

} // namespace orv
