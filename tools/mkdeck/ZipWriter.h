#pragma once

#include <QByteArray>
#include <QString>

namespace orv::mkdeck {

// Writes a ZIP archive with stored (uncompressed) entries: enough for the packages the fixtures
// need to write by hand, which the engine cannot produce.
class ZipWriter {
public:
    void add(const QString& name, const QByteArray& data);
    QByteArray finish() const;

private:
    QByteArray m_body;
    QByteArray m_directory;
    int m_count = 0;
};

quint32 crc32(const QByteArray& data);

} // namespace orv::mkdeck
