#pragma once

#include <QByteArray>
#include <QString>

namespace orv::mkdeck {

// Writes a ZIP archive with stored (uncompressed) or deflated entries: enough for the packages the
// fixtures need to write by hand, which the engine cannot produce.
class ZipWriter {
public:
    enum class Method { Stored, Deflated };
    void add(const QString& name, const QByteArray& data, Method method = Method::Stored);
    QByteArray finish() const;

private:
    QByteArray m_body;
    QByteArray m_directory;
    int m_count = 0;
};

quint32 crc32(const QByteArray& data);

} // namespace orv::mkdeck
