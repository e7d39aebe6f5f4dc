/*
 * Builds a ZIP archive in memory. add appends each entry's local header and data to m_body and its
 * central-directory record to m_directory. finish joins the two and closes them with the
 * end-of-central-directory record. Entries keep the order in which they were added, names are
 * flagged as UTF-8, and every entry carries the same fixed time and date, so equal input gives
 * equal bytes. crc32 gives the checksum each entry records.
 */
#include "mkdeck/ZipWriter.h"

#include <array>

namespace orv::mkdeck {

namespace {

// Little-endian, as ZIP stores every integer; only the low 16 bits of v are kept.
void put16(QByteArray& out, quint32 v) {
    out.append(char(v & 0xff)).append(char((v >> 8) & 0xff));
}

void put32(QByteArray& out, quint32 v) {
    put16(out, v & 0xffff);
    put16(out, v >> 16);
}

constexpr quint32 kDosDate = (0 << 9) | (1 << 5) | 1; // 1980-01-01
constexpr quint32 kUtf8Names = 1 << 11;

} // namespace

// The standard CRC-32 that ZIP uses, computed from a lookup table that is built once, on the first
// call. The register starts and ends inverted, so an empty input gives 0.
quint32 crc32(const QByteArray& data) {
    static const auto table = [] {
        std::array<quint32, 256> t{};
        for (quint32 i = 0; i < 256; ++i) {
            quint32 c = i;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    quint32 c = 0xffffffffu;
    for (char ch : data)
        c = table[(c ^ quint8(ch)) & 0xff] ^ (c >> 8);
    return c ^ 0xffffffffu;
}

void ZipWriter::add(const QString& name, const QByteArray& data, Method method) {
    const QByteArray n = name.toUtf8();
    const quint32 crc = crc32(data);
    // The local header starts at this offset. Because finish places m_body first, this is also the
    // offset in the archive that the directory record points to.
    const quint32 offset = quint32(m_body.size());
    const bool deflated = method == Method::Deflated;
    // qCompress gives a 4-byte length, then a zlib stream: a 2-byte header, the raw deflate data
    // a ZIP entry holds, and a 4-byte checksum.
    const QByteArray stored = deflated ? qCompress(data, 9).mid(6).chopped(4) : data;
    const quint16 methodCode = deflated ? 8 : 0;
    const quint16 version = deflated ? 20 : 10;

    put32(m_body, 0x04034b50);
    put16(m_body, version); // version needed
    put16(m_body, kUtf8Names);
    put16(m_body, methodCode);
    put16(m_body, 0); // time
    put16(m_body, kDosDate);
    put32(m_body, crc);
    put32(m_body, quint32(stored.size()));
    put32(m_body, quint32(data.size()));
    put16(m_body, quint32(n.size()));
    put16(m_body, 0);
    m_body += n;
    m_body += stored;

    put32(m_directory, 0x02014b50);
    put16(m_directory, 20); // made by
    put16(m_directory, version);
    put16(m_directory, kUtf8Names);
    put16(m_directory, methodCode);
    put16(m_directory, 0);
    put16(m_directory, kDosDate);
    put32(m_directory, crc);
    put32(m_directory, quint32(stored.size()));
    put32(m_directory, quint32(data.size()));
    put16(m_directory, quint32(n.size()));
    put16(m_directory, 0); // extra
    put16(m_directory, 0); // comment
    put16(m_directory, 0); // disk
    put16(m_directory, 0); // internal attributes
    put32(m_directory, 0); // external attributes
    put32(m_directory, offset);
    m_directory += n;
    ++m_count;
}

QByteArray ZipWriter::finish() const {
    // The directory follows the body, so its offset is m_body's size. finish is const, so it can
    // be called again after more entries are added.
    QByteArray out = m_body + m_directory;
    put32(out, 0x06054b50);
    put16(out, 0);
    put16(out, 0);
    put16(out, quint32(m_count));
    put16(out, quint32(m_count));
    put32(out, quint32(m_directory.size()));
    put32(out, quint32(m_body.size()));
    put16(out, 0);
    return out;
}

} // namespace orv::mkdeck
