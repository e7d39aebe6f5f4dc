#include "samples/Scramble.h"

#include <QCoreApplication>

namespace orv {

namespace {

void yieldToEvents() {
    if (QCoreApplication::instance())
        QCoreApplication::processEvents();
}

// Walks the key cyclically; an empty key leaves the codes unchanged.
class KeyWalk {
public:
    explicit KeyWalk(const QString& key) : m_key(key.toLatin1()) {}
    int next() {
        if (m_key.isEmpty())
            return 0;
        const int k = static_cast<unsigned char>(m_key.at(m_pos));
        m_pos = (m_pos + 1) % m_key.size();
        return k;
    }

private:
    QByteArray m_key;
    qsizetype m_pos = 0;
};

} // namespace

QString ScrambleText(const QString& text, const QString& key) {
    const QByteArray bytes = text.toUtf8();
    KeyWalk walk(key);
    QString out;
    out.reserve(bytes.size());
    for (const char b : bytes) {
        yieldToEvents();
        int v = static_cast<unsigned char>(b) + walk.next();
        if (v > 255)
            v -= 255;
        out.append(QChar(v));
    }
    return out;
}

QString UnscrambleText(const QString& text, const QString& key) {
    KeyWalk walk(key);
    QByteArray bytes;
    bytes.reserve(text.size());
    for (const QChar c : text) {
        yieldToEvents();
        // A character outside 1..255 cannot come from ScrambleText: the record was altered,
        // and what it decodes to will simply not name an existing file.
        int v = (c.unicode() & 0xFF) - walk.next();
        if (v < 1)
            v += 255;
        bytes.append(static_cast<char>(v));
    }
    return QString::fromUtf8(bytes);
}

} // namespace orv
