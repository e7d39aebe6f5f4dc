#include "engine/PackageLinks.h"

#include <QFile>
#include <zlib.h>

namespace orv {

namespace {

quint32 le16(const uchar* p) {
    return quint32(p[0]) | quint32(p[1]) << 8;
}
quint32 le32(const uchar* p) {
    return le16(p) | le16(p + 2) << 16;
}

// Parts larger than this are no relationship parts a deck would hold; they count as links.
constexpr quint32 kLargestPart = 16 * 1024 * 1024;

// The part's bytes, inflated; false when it cannot be read.
bool readPart(QFile& file, quint32 localHeader, quint32 method, quint32 packed, quint32 size,
              QByteArray* bytes) {
    uchar header[30];
    if (!file.seek(localHeader) || file.read(reinterpret_cast<char*>(header), 30) != 30 ||
        le32(header) != 0x04034b50)
        return false;
    if (!file.seek(qint64(localHeader) + 30 + le16(header + 26) + le16(header + 28)))
        return false;
    const QByteArray raw = file.read(packed);
    if (quint32(raw.size()) != packed)
        return false;
    if (method == 0) {
        *bytes = raw;
        return true;
    }
    bytes->resize(qsizetype(size));
    z_stream z{};
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK)
        return false;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(raw.constData()));
    z.avail_in = uInt(raw.size());
    z.next_out = reinterpret_cast<Bytef*>(bytes->data());
    z.avail_out = uInt(size);
    const int result = inflate(&z, Z_FINISH);
    inflateEnd(&z);
    return result == Z_STREAM_END && z.total_out == size;
}

} // namespace

bool packageMayLinkOutside(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() < 22 || file.size() > 0xffffffffLL)
        return true;
    // The end of the central directory, within the last 64 KiB (its comment) of the file.
    const qint64 tail = qMin<qint64>(file.size(), 22 + 0xffff);
    if (!file.seek(file.size() - tail))
        return true;
    const QByteArray end = file.read(tail);
    qsizetype at = end.size() - 22;
    while (at >= 0 && le32(reinterpret_cast<const uchar*>(end.constData() + at)) != 0x06054b50)
        --at;
    if (at < 0)
        return true;
    const uchar* e = reinterpret_cast<const uchar*>(end.constData() + at);
    const quint32 entries = le16(e + 10);
    const quint32 directorySize = le32(e + 12);
    const quint32 directoryAt = le32(e + 16);
    if (entries == 0xffff || directoryAt == 0xffffffff || !file.seek(directoryAt))
        return true;
    const QByteArray directory = file.read(directorySize);
    if (quint32(directory.size()) != directorySize)
        return true;

    bool contentTypes = false;
    qsizetype pos = 0;
    for (quint32 i = 0; i < entries; ++i) {
        if (pos + 46 > directory.size())
            return true;
        const uchar* c = reinterpret_cast<const uchar*>(directory.constData() + pos);
        if (le32(c) != 0x02014b50)
            return true;
        const quint32 flags = le16(c + 8), method = le16(c + 10);
        const quint32 packed = le32(c + 20), size = le32(c + 24);
        const quint32 nameLength = le16(c + 28), extra = le16(c + 30), comment = le16(c + 32);
        const quint32 localHeader = le32(c + 42);
        if (pos + 46 + nameLength > directory.size())
            return true;
        const QByteArray name = directory.mid(pos + 46, nameLength);
        pos += 46 + nameLength + extra + comment;
        if (name == "[Content_Types].xml")
            contentTypes = true;
        if (!name.toLower().endsWith(".rels"))
            continue;
        // Encrypted, or stored in a way this reader does not take: not known to be free of links.
        if ((flags & 1) || (method != 0 && method != 8) || size > kLargestPart ||
            packed > kLargestPart)
            return true;
        QByteArray part;
        if (!readPart(file, localHeader, method, packed, size, &part))
            return true;
        // The attribute is matched in any case and quoting an XML reader would accept.
        if (part.toLower().contains("targetmode"))
            return true;
    }
    return !contentTypes;
}

} // namespace orv
