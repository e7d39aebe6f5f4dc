/*
 * Searches byte data for a test marker, looking into compound-file streams and zlib streams
 * recursively, and counts the pixels of a colour in a PDF by having ghostscript draw its pages to
 * PNG files and reading them back. scan goes at most three levels deep, each level being a
 * compound-file stream or an inflated zlib stream, and it stops at the first hit.
 */
#include "support/MarkerScan.h"

#include "support/OleFile.h"

#include <QDir>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <zlib.h>

namespace orv::test {

namespace {

// Right only for ASCII: each byte is followed by a zero byte, giving the UTF-16LE form, e.g. "ab"
// becomes a, 0, b, 0.
QByteArray utf16(const QByteArray& ascii) {
    QByteArray wide;
    for (const char c : ascii)
        wide.append(c).append('\0');
    return wide;
}

// The zlib stream that starts at `at`, inflated; empty when there is none there.
QByteArray inflateAt(const QByteArray& bytes, qsizetype at) {
    z_stream z{};
    if (::inflateInit(&z) != Z_OK)
        return {};
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.constData() + at));
    z.avail_in = uInt(bytes.size() - at);
    QByteArray out;
    char chunk[65536];
    int result = Z_OK;
    // Inflates in 64 KiB chunks until the stream ends, fails, or the output reaches 256 MiB.
    while (result == Z_OK && out.size() < (qsizetype(256) << 20)) {
        z.next_out = reinterpret_cast<Bytef*>(chunk);
        z.avail_out = sizeof chunk;
        result = ::inflate(&z, Z_NO_FLUSH);
        out.append(chunk, qsizetype(sizeof chunk - z.avail_out));
    }
    ::inflateEnd(&z);
    // A stream that is cut off or goes over the limit yields nothing, so scan never searches
    // partial data.
    return result == Z_STREAM_END ? out : QByteArray();
}

bool scan(const QByteArray& bytes, const QByteArray& marker, const QByteArray& wide, int depth) {
    if (bytes.contains(marker) || bytes.contains(wide))
        return true;
    // The top level and at most three nested levels get the contains check; recursion stops here.
    if (depth >= 3)
        return false;
    if (const auto ole = OleFile::parse(bytes)) {
        for (const QString& name : ole->streamNames())
            if (scan(ole->stream(name), marker, wide, depth + 1))
                return true;
    }
    // zlib headers: deflate, a window the format allows, and a check that holds.
    for (qsizetype i = 0; i + 2 < bytes.size(); ++i) {
        const auto cmf = quint8(bytes[i]);
        const auto flg = quint8(bytes[i + 1]);
        // E.g. the common header 0x78 0x9C passes: method 8, window field 7, 0x789C = 30876 = 31 ×
        // 996, and the preset-dictionary flag (0x20) is clear.
        if ((cmf & 0x0F) != 8 || (cmf >> 4) > 7 || (cmf * 256 + flg) % 31 != 0 || (flg & 0x20))
            continue;
        const QByteArray inflated = inflateAt(bytes, i);
        if (!inflated.isEmpty() && scan(inflated, marker, wide, depth + 1))
            return true;
    }
    return false;
}

} // namespace

bool containsMarker(const QByteArray& bytes, const QByteArray& marker) {
    return scan(bytes, marker, utf16(marker), 0);
}

int pixelsOfColour(const QString& pdf, const QColor& colour, const QString& folder) {
    const QString gs = QStandardPaths::findExecutable(QStringLiteral("gs"));
    if (gs.isEmpty() || !QDir().mkpath(folder))
        return -1;
    QProcess p;
    p.start(gs,
            {QStringLiteral("-q"), QStringLiteral("-dSAFER"), QStringLiteral("-dBATCH"),
             QStringLiteral("-dNOPAUSE"), QStringLiteral("-sDEVICE=png16m"), QStringLiteral("-r40"),
             QStringLiteral("-sOutputFile=") + folder + QStringLiteral("/page-%03d.png"), pdf});
    // Waits at most two minutes; a ghostscript run that times out or fails counts as not drawable.
    if (!p.waitForFinished(120000) || p.exitCode() != 0)
        return -1;
    const QStringList pages = QDir(folder).entryList({QStringLiteral("page-*.png")}, QDir::Files);
    if (pages.isEmpty())
        return -1;
    int count = 0;
    for (const QString& page : pages) {
        const QImage image =
            QImage(folder + QLatin1Char('/') + page).convertToFormat(QImage::Format_RGB32);
        for (int y = 0; y < image.height(); ++y) {
            const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
            // Each channel may differ from the colour by up to 8, e.g. (250, 5, 0) counts as pure
            // red.
            for (int x = 0; x < image.width(); ++x)
                if (std::abs(qRed(line[x]) - colour.red()) <= 8 &&
                    std::abs(qGreen(line[x]) - colour.green()) <= 8 &&
                    std::abs(qBlue(line[x]) - colour.blue()) <= 8)
                    ++count;
        }
    }
    return count;
}

} // namespace orv::test
