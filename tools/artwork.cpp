// Draws the pointer images that ship beside the program and writes them as real Windows
// cursor and icon files: HAND-M.CUR (the hand shown over the buttons, hotspot at the fingertip)
// and drag.ico (the list's pointer while an entry is dragged to a new place).
// With --icons it writes the program's own icon as the desktop's application icons instead, one
// PNG per size: <output folder>/<n>x<n>/apps/orvalis.png, the layout of the hicolor icon theme.
//
// Usage: orvalis_artwork <output folder>
//        orvalis_artwork --icons <output folder> <size>...

#include "window/IconFile.h"
#include "window/Startup.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <cstdio>

namespace {

constexpr int kSize = 32;

QImage blank() {
    QImage img(kSize, kSize, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    return img;
}

QPainterPath roundedRect(qreal x, qreal y, qreal w, qreal h, qreal r) {
    QPainterPath p;
    p.addRoundedRect(QRectF(x, y, w, h), r, r);
    return p;
}

// A pointing hand: raised index finger, three folded fingers, thumb to the left.
QImage drawHand() {
    QPainterPath hand = roundedRect(9.5, 0.5, 6, 19, 3);    // index finger
    hand = hand.united(roundedRect(15, 8.5, 5.5, 11, 2.6)); // middle
    hand = hand.united(roundedRect(20, 9.5, 5, 11, 2.4));   // ring
    hand = hand.united(roundedRect(24.5, 11.5, 4, 10, 2));  // little
    hand = hand.united(roundedRect(9.5, 15, 19, 13.5, 5));  // palm
    QTransform t;
    t.translate(2.0, 14.0);
    t.rotate(40);
    hand = hand.united(t.map(roundedRect(0, -2.6, 13, 5.2, 2.6))); // thumb
    hand = hand.simplified();

    QImage img = blank();
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::black, 1.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::white);
    p.drawPath(hand);
    // Where the folded fingers meet.
    p.setPen(QPen(Qt::black, 1.0, Qt::SolidLine, Qt::FlatCap));
    p.drawLine(QPointF(15.5, 11), QPointF(15.5, 16));
    p.drawLine(QPointF(20.5, 12), QPointF(20.5, 16.5));
    p.drawLine(QPointF(24.5, 14), QPointF(24.5, 17.5));
    return img;
}

// Two arrow heads above and below a list entry: "this entry moves up or down".
QImage drawDrag() {
    QImage img = blank();
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor ink(0x1f, 0x4e, 0x8c);
    QPainterPath up;
    up.moveTo(16, 1.5);
    up.lineTo(25, 10);
    up.lineTo(7, 10);
    up.closeSubpath();
    QPainterPath down;
    down.moveTo(16, 30.5);
    down.lineTo(25, 22);
    down.lineTo(7, 22);
    down.closeSubpath();
    p.setPen(QPen(Qt::white, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(ink);
    p.drawPath(up);
    p.drawPath(down);
    p.setPen(QPen(ink, 1.2));
    p.setBrush(QColor(0xe8, 0xf0, 0xfb));
    p.drawRoundedRect(QRectF(2.5, 12.5, 27, 7), 2, 2);
    p.setPen(QPen(ink, 1.4, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(6, 16), QPointF(22, 16));
    return img;
}

bool writeTo(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "orvalis_artwork: cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

bool writeIcon(const QString& out, const char* sizeText) {
    bool numeric = false;
    const int size = QByteArray(sizeText).toInt(&numeric);
    if (!numeric || size < 1 || size > 1024) {
        std::fprintf(stderr, "orvalis_artwork: not an icon size: %s\n", sizeText);
        return false;
    }
    const QString n = QString::number(size);
    const QString folder =
        out + QLatin1Char('/') + n + QLatin1Char('x') + n + QStringLiteral("/apps");
    const QString path = folder + QStringLiteral("/orvalis.png");
    if (!QDir().mkpath(folder) || !orv::programIconImage(size).save(path, "PNG")) {
        std::fprintf(stderr, "orvalis_artwork: cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char* argv[]) {
    const bool icons = argc >= 4 && qstrcmp(argv[1], "--icons") == 0;
    if (argc != 2 && !icons) {
        std::fprintf(stderr, "usage: orvalis_artwork <output folder>\n"
                             "       orvalis_artwork --icons <output folder> <size>...\n");
        return 2;
    }
    if (icons) {
        const QString out = QFile::decodeName(argv[2]);
        for (int i = 3; i < argc; ++i)
            if (!writeIcon(out, argv[i]))
                return 1;
        return 0;
    }
    const QString out = QFile::decodeName(argv[1]);
    QDir().mkpath(out);
    using orv::IconFileType;
    const bool ok =
        writeTo(out + QStringLiteral("/HAND-M.CUR"),
                orv::encodeIconFile(IconFileType::Cursor, {{drawHand(), QPoint(12, 1)}})) &&
        writeTo(out + QStringLiteral("/drag.ico"),
                orv::encodeIconFile(IconFileType::Icon, {{drawDrag(), QPoint()}}));
    return ok ? 0 : 1;
}
