/*
 * Reads an OLE compound file held whole in memory. parse checks the header, gathers the FAT from
 * the header's and the DIFAT's sector lists, reads the directory, the mini FAT and the mini
 * stream, then walks the directory tree to record each stream's path, first sector and size.
 * stream() later rebuilds a stream's bytes by following its chain through the FAT, or through the
 * mini FAT and mini stream for small streams. Every chain walk is bounded by its table's length,
 * so a looping table gives nullopt instead of hanging.
 */
#include "support/OleFile.h"

#include <QFile>
#include <QtEndian>
#include <functional>

namespace orv::test {

namespace {

constexpr quint32 kEndOfChain = 0xFFFFFFFE;
constexpr quint32 kNoStream = 0xFFFFFFFF;

quint32 u32(const QByteArray& b, qsizetype at) {
    return qFromLittleEndian<quint32>(b.constData() + at);
}

quint16 u16(const QByteArray& b, qsizetype at) {
    return qFromLittleEndian<quint16>(b.constData() + at);
}

} // namespace

std::optional<OleFile> OleFile::load(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    return parse(f.readAll());
}

std::optional<QByteArray> OleFile::chain(quint32 start, const QList<quint32>& fat, bool mini,
                                         quint64 size) const {
    const QByteArray& source = mini ? m_miniStream : m_bytes;
    const quint32 unit = mini ? m_miniSectorSize : m_sectorSize;
    QByteArray out;
    quint32 sector = start;
    // A chain can never be longer than the table that describes it; stop loops.
    for (qsizetype steps = 0; sector != kEndOfChain && quint64(out.size()) < size; ++steps) {
        if (steps > fat.size() || sector >= quint32(fat.size()))
            return std::nullopt;
        // Regular sector n starts at (n + 1) × sector size because the header fills the first
        // sector; mini sectors count from the start of the mini stream. E.g. with 512-byte
        // sectors, sector 3 starts at byte 2048.
        const qsizetype at = mini ? qsizetype(sector) * unit : qsizetype(sector + 1) * unit;
        if (at + unit > source.size())
            return std::nullopt;
        out += source.mid(at, unit);
        sector = fat[sector];
    }
    if (quint64(out.size()) < size)
        return std::nullopt;
    // Whole sectors are read, so the last one is trimmed: a 1000-byte stream in 512-byte sectors
    // takes two sectors, 1024 bytes, cut to 1000.
    out.truncate(qsizetype(size));
    return out;
}

std::optional<OleFile> OleFile::parse(const QByteArray& bytes) {
    if (bytes.size() < 512 || !bytes.startsWith("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"))
        return std::nullopt;
    OleFile f;
    f.m_bytes = bytes;
    const quint16 shift = u16(bytes, 0x1E);
    // Only 512- and 4096-byte sectors are accepted.
    if (shift != 9 && shift != 12)
        return std::nullopt;
    f.m_sectorSize = 1u << shift;
    f.m_miniSectorSize = 1u << u16(bytes, 0x20);
    f.m_miniCutoff = u32(bytes, 0x38);
    const quint32 perSector = f.m_sectorSize / 4;
    const qsizetype sectors = bytes.size() / f.m_sectorSize;

    // The sectors that hold the FAT: 109 in the header, the rest in a chain of DIFAT sectors.
    QList<quint32> fatSectors;
    for (int i = 0; i < 109; ++i)
        if (const quint32 s = u32(bytes, 0x4C + 4 * i); s < kEndOfChain - 2)
            fatSectors << s;
    quint32 difat = u32(bytes, 0x44);
    // The last entry of each DIFAT sector names the next one, so only perSector - 1 entries are
    // sector numbers; the walk stops after as many steps as the file has sectors.
    for (qsizetype n = 0; difat < kEndOfChain - 2 && n < sectors; ++n) {
        const qsizetype at = qsizetype(difat + 1) * f.m_sectorSize;
        if (at + f.m_sectorSize > bytes.size())
            return std::nullopt;
        for (quint32 i = 0; i + 1 < perSector; ++i)
            if (const quint32 s = u32(bytes, at + 4 * i); s < kEndOfChain - 2)
                fatSectors << s;
        difat = u32(bytes, at + 4 * (perSector - 1));
    }
    for (quint32 s : fatSectors) {
        const qsizetype at = qsizetype(s + 1) * f.m_sectorSize;
        if (at + f.m_sectorSize > bytes.size())
            return std::nullopt;
        for (quint32 i = 0; i < perSector; ++i)
            f.m_fat << u32(bytes, at + 4 * i);
    }

    // The directory's length is not recorded: read its chain to the end.
    QByteArray dir;
    for (quint32 s = u32(bytes, 0x30), n = 0; s != kEndOfChain && n <= quint32(f.m_fat.size());
         ++n) {
        if (s >= quint32(f.m_fat.size()))
            return std::nullopt;
        dir += bytes.mid(qsizetype(s + 1) * f.m_sectorSize, f.m_sectorSize);
        s = f.m_fat[s];
    }
    const qsizetype count = dir.size() / 128;
    if (count == 0)
        return std::nullopt;

    const auto entryName = [&](qsizetype i) {
        const qsizetype at = i * 128;
        const quint16 len = u16(dir, at + 0x40);
        // The stored length is in bytes and counts the closing null, so a length of 22 gives 10
        // characters, and 0 gives an empty name.
        return QString::fromUtf16(reinterpret_cast<const char16_t*>(dir.constData() + at),
                                  std::max(0, len / 2 - 1));
    };
    // The root entry holds the mini stream.
    if (const quint32 miniFatStart = u32(bytes, 0x3C); miniFatStart < kEndOfChain - 2) {
        const auto mf =
            f.chain(miniFatStart, f.m_fat, false, quint64(u32(bytes, 0x40)) * f.m_sectorSize);
        if (!mf)
            return std::nullopt;
        for (qsizetype i = 0; i + 4 <= mf->size(); i += 4)
            f.m_miniFat << u32(*mf, i);
        const auto ms = f.chain(u32(dir, 0x74), f.m_fat, false,
                                qFromLittleEndian<quint64>(dir.constData() + 0x78));
        if (!ms)
            return std::nullopt;
        f.m_miniStream = *ms;
    }

    // Walk the red-black trees of storages from the root, guarding against cycles.
    QList<bool> seen(count, false);
    // Both siblings share the parent's prefix, while a storage's child tree gets the storage's
    // path plus "/". Only type 2 entries become streams, and a repeated or out-of-range id fails
    // the whole parse.
    std::function<bool(quint32, const QString&)> walk = [&](quint32 id, const QString& prefix) {
        if (id == kNoStream)
            return true;
        if (id >= quint32(count) || seen[id])
            return false;
        seen[id] = true;
        const qsizetype at = qsizetype(id) * 128;
        const quint8 type = quint8(dir[at + 0x42]);
        const QString path = prefix + entryName(id);
        if (type == 2)
            f.m_streams.append({path, u32(dir, at + 0x74),
                                qFromLittleEndian<quint64>(dir.constData() + at + 0x78)});
        if (!walk(u32(dir, at + 0x44), prefix) || !walk(u32(dir, at + 0x48), prefix))
            return false;
        return type != 1 || walk(u32(dir, at + 0x4C), path + QLatin1Char('/'));
    };
    // The first entry must be the root (type 5); its child is where the tree of names begins.
    if (quint8(dir[0x42]) != 5 || !walk(u32(dir, 0x4C), QString()))
        return std::nullopt;
    return f;
}

QStringList OleFile::streamNames() const {
    QStringList names;
    for (const Entry& e : m_streams)
        names << e.path;
    return names;
}

QByteArray OleFile::stream(const QString& name) const {
    for (const Entry& e : m_streams) {
        if (e.path != name)
            continue;
        // A stream shorter than the cutoff lives in the mini stream; a broken chain gives an empty
        // result, as an unknown name does.
        const bool mini = e.size < m_miniCutoff;
        return chain(e.start, mini ? m_miniFat : m_fat, mini, e.size).value_or(QByteArray());
    }
    return {};
}

bool isPowerPoint97(const QString& path) {
    const auto ole = OleFile::load(path);
    return ole && ole->streamNames().contains(QStringLiteral("PowerPoint Document"));
}

} // namespace orv::test
