#pragma once

#include <QByteArray>
#include <QStringList>
#include <optional>

namespace orv::test {

// A read-only view of an OLE compound file (the container of PowerPoint 97 files): the names of
// its streams and their contents. Just enough to check what the engine wrote.
class OleFile {
public:
    // nullopt when `bytes` is not a well-formed compound file.
    static std::optional<OleFile> parse(const QByteArray& bytes);
    static std::optional<OleFile> load(const QString& path);

    // Every stream, storages joined with "/", e.g. "PowerPoint Document".
    QStringList streamNames() const;
    // The stream's bytes; empty for an unknown name.
    QByteArray stream(const QString& name) const;

private:
    struct Entry {
        QString path;
        quint32 start = 0;
        quint64 size = 0;
    };
    QByteArray m_bytes;
    quint32 m_sectorSize = 512;
    quint32 m_miniSectorSize = 64;
    quint32 m_miniCutoff = 4096;
    QList<quint32> m_fat;
    QList<quint32> m_miniFat;
    QByteArray m_miniStream;
    QList<Entry> m_streams;

    std::optional<QByteArray> chain(quint32 start, const QList<quint32>& fat, bool mini,
                                    quint64 size) const;
};

// True when `path` is a PowerPoint 97 file: a compound file with a "PowerPoint Document" stream.
bool isPowerPoint97(const QString& path);

} // namespace orv::test
