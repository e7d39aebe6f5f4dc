/*
 * Prepares file names and texts for a terminal. quotePath leaves a valid, control-free UTF-8 path
 * as it is and otherwise quotes it in shell form with octal escapes. escapeControls escapes only
 * control characters. displayWidth and cutToWidth count terminal columns: combining marks and
 * zero-width space take none, and a fixed list of East Asian and emoji ranges take two.
 */
#include "cli/ConsoleText.h"

#include <QFile>
#include <QStringView>

namespace orv {

namespace {

// C0 controls, DEL and the C1 range 0x80 to 0x9F count as control characters.
bool isControl(char32_t c) {
    return c < 0x20 || (c >= 0x7f && c < 0xa0);
}

// The escape of one byte inside $'...' or in free text.
void appendEscape(QByteArray& out, unsigned char byte) {
    switch (byte) {
    case '\a':
        out += "\\a";
        return;
    case '\b':
        out += "\\b";
        return;
    case '\t':
        out += "\\t";
        return;
    case '\n':
        out += "\\n";
        return;
    case '\v':
        out += "\\v";
        return;
    case '\f':
        out += "\\f";
        return;
    case '\r':
        out += "\\r";
        return;
    default:
        // Any other byte becomes a backslash and three octal digits, e.g. 0x1b gives "\033".
        out += '\\';
        out += char('0' + ((byte >> 6) & 7));
        out += char('0' + ((byte >> 3) & 7));
        out += char('0' + (byte & 7));
    }
}

// The length of the valid UTF-8 sequence at `i` and its code point; 0 when the bytes there are
// no valid sequence (stray continuation bytes, overlong forms, surrogates, cut sequences).
int utf8Sequence(const QByteArray& bytes, qsizetype i, char32_t* codePoint) {
    const auto byte = [&](qsizetype k) { return static_cast<unsigned char>(bytes[k]); };
    const unsigned char lead = byte(i);
    int length = 0;
    char32_t c = 0;
    if (lead < 0x80)
        length = 1, c = lead;
    else if (lead >= 0xc2 && lead < 0xe0)
        length = 2, c = lead & 0x1f;
    else if (lead >= 0xe0 && lead < 0xf0)
        length = 3, c = lead & 0x0f;
    else if (lead >= 0xf0 && lead < 0xf5)
        length = 4, c = lead & 0x07;
    else
        return 0;
    if (i + length > bytes.size())
        return 0;
    for (int k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xc0) != 0x80)
            return 0;
        c = (c << 6) | (byte(i + k) & 0x3f);
    }
    // Three-byte values below 0x800 and four-byte values below 0x10000 are overlong forms, 0xD800
    // to 0xDFFF are surrogates, and values above 0x10FFFF are out of range. Two-byte overlong
    // forms are already excluded by the 0xC2 lower bound on the lead byte.
    if ((length == 3 && (c < 0x800 || (c >= 0xd800 && c < 0xe000))) ||
        (length == 4 && (c < 0x10000 || c > 0x10ffff)))
        return 0;
    *codePoint = c;
    return length;
}

bool isWide(char32_t c) {
    return (c >= 0x1100 && c <= 0x115f) || (c >= 0x2e80 && c <= 0x303e) ||
           (c >= 0x3041 && c <= 0x33ff) || (c >= 0x3400 && c <= 0x4dbf) ||
           (c >= 0x4e00 && c <= 0x9fff) || (c >= 0xa000 && c <= 0xa4cf) ||
           (c >= 0xac00 && c <= 0xd7a3) || (c >= 0xf900 && c <= 0xfaff) ||
           (c >= 0xfe30 && c <= 0xfe4f) || (c >= 0xff00 && c <= 0xff60) ||
           (c >= 0xffe0 && c <= 0xffe6) || (c >= 0x1f300 && c <= 0x1f64f) ||
           (c >= 0x1f900 && c <= 0x1f9ff) || (c >= 0x20000 && c <= 0x3fffd);
}

// Zero-width space and combining marks take no column; every other character takes one unless
// isWide lists it.
int columnsOf(char32_t c) {
    if (c == 0x200b || QChar::category(c) == QChar::Mark_NonSpacing ||
        QChar::category(c) == QChar::Mark_Enclosing)
        return 0;
    return isWide(c) ? 2 : 1;
}

} // namespace

QString quotePath(const QByteArray& nativePath) {
    bool plain = true;
    // The scan stops at the first invalid sequence or control character; a zero length cannot
    // stall the loop because plain turns false at the same time.
    for (qsizetype i = 0; i < nativePath.size() && plain;) {
        char32_t c = 0;
        const int length = utf8Sequence(nativePath, i, &c);
        plain = length > 0 && !isControl(c);
        i += length;
    }
    if (plain)
        return QString::fromUtf8(nativePath);

    // 'printable'$'\ooo'... as GNU ls writes it: runs of escapes in $'...', the rest in '...'.
    QByteArray out = "'";
    bool inEscapes = false;
    for (qsizetype i = 0; i < nativePath.size();) {
        char32_t c = 0;
        const int length = utf8Sequence(nativePath, i, &c);
        const bool escaped = length == 0 || isControl(c);
        // Each switch between plain and escaped runs closes the open quote and opens the other
        // kind, e.g. "a\nb" becomes 'a'$'\n''b'.
        if (escaped != inEscapes) {
            out += escaped ? "'$'" : "''";
            inEscapes = escaped;
        }
        // An invalid byte is escaped on its own and the scan moves on by one byte, so a valid
        // sequence right after it still shows as text.
        if (length == 0) {
            appendEscape(out, static_cast<unsigned char>(nativePath[i]));
            ++i;
            continue;
        }
        for (int k = 0; k < length; ++k) {
            const char byte = nativePath[i + k];
            if (escaped)
                appendEscape(out, static_cast<unsigned char>(byte));
            else if (byte == '\'')
                out += "'\\''";
            else
                out += byte;
        }
        i += length;
    }
    out += '\'';
    return QString::fromUtf8(out);
}

QString quotePath(const QString& path) {
    return quotePath(QFile::encodeName(path));
}

QString escapeControls(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (const char32_t c : QStringView(text).toUcs4()) {
        if (!isControl(c)) {
            out += QString::fromUcs4(&c, 1);
            continue;
        }
        QByteArray escape;
        // A C1 control such as U+0085 is escaped as its two UTF-8 bytes, giving "\302\205".
        const QByteArray bytes = QString::fromUcs4(&c, 1).toUtf8();
        for (const char byte : bytes)
            appendEscape(escape, static_cast<unsigned char>(byte));
        out += QString::fromLatin1(escape);
    }
    return out;
}

int displayWidth(const QString& text) {
    int columns = 0;
    for (const char32_t c : QStringView(text).toUcs4())
        columns += columnsOf(c);
    return columns;
}

QString cutToWidth(const QString& text, int columns) {
    if (columns <= 0)
        return QString();
    if (displayWidth(text) <= columns)
        return text;
    const QList<uint> codePoints = QStringView(text).toUcs4();
    // "..." (plain ASCII, whatever the terminal's character set) and the end of the text.
    if (columns <= 3)
        return QString(columns, QLatin1Char('.'));
    // Characters are taken from the end while they fit in the columns left after "...", e.g. width
    // 6 on "abcdefgh" gives "...fgh".
    int room = columns - 3;
    qsizetype first = codePoints.size();
    while (first > 0) {
        const int w = columnsOf(codePoints[first - 1]);
        if (w > room)
            break;
        room -= w;
        --first;
    }
    // A combining mark needs its base character.
    while (first < codePoints.size() && columnsOf(codePoints[first]) == 0)
        ++first;
    return QStringLiteral("...") +
           QString::fromUcs4(reinterpret_cast<const char32_t*>(codePoints.constData()) + first,
                             codePoints.size() - first);
}

} // namespace orv
