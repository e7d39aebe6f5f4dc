/*
 * Paints one icon per outcome kind and caches all of them on the first request. resultSignColour
 * gives the fill, and drawSign paints one pixmap of a shape with a white mark on it. resultSign
 * fills a static array of icons indexed by each kind's value, so every kind must cast to an index
 * from 0 through 3.
 */
#include "filelist/ResultSign.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <array>

namespace orv {

QColor resultSignColour(ResultKind kind) {
    switch (kind) {
    case ResultKind::Converted:
        return QColor(0x2e, 0x7d, 0x32);
    case ResultKind::Renamed:
        return QColor(0x15, 0x65, 0xc0);
    case ResultKind::Lossy:
        return QColor(0xe6, 0x8a, 0x00);
    case ResultKind::Failed:
        return QColor(0xc6, 0x28, 0x28);
    }
    // Only a value outside the four named kinds reaches this, for example one cast from an
    // integer.
    return Qt::gray;
}

namespace {

// Drawn on a 16 x 16 grid, scaled to `size`.
QPixmap drawSign(ResultKind kind, int size) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // Scaling by size/16 keeps all coordinates below in grid units. At size 24 one unit is 1.5
    // pixels, so the 2.0 mark pen draws 3 pixels wide.
    p.scale(size / 16.0, size / 16.0);
    // The shape is filled without an outline; the white pen is set only after the shape is drawn.
    p.setPen(Qt::NoPen);
    p.setBrush(resultSignColour(kind));
    QPen mark(Qt::white, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    switch (kind) {
    case ResultKind::Converted:
        p.drawEllipse(QRectF(0.5, 0.5, 15, 15));
        p.setPen(mark);
        p.drawPolyline(QPolygonF({{4.2, 8.3}, {6.8, 10.9}, {11.8, 5.2}}));
        break;
    case ResultKind::Renamed:
        p.drawEllipse(QRectF(0.5, 0.5, 15, 15));
        p.setPen(mark);
        p.drawLine(QPointF(4, 8), QPointF(11.5, 8));
        p.drawPolyline(QPolygonF({{8.5, 5}, {11.5, 8}, {8.5, 11}}));
        break;
    case ResultKind::Lossy: {
        QPainterPath triangle;
        triangle.moveTo(8, 0.5);
        triangle.lineTo(15.5, 15);
        triangle.lineTo(0.5, 15);
        triangle.closeSubpath();
        p.drawPath(triangle);
        p.setPen(mark);
        p.drawLine(QPointF(8, 5.5), QPointF(8, 9.5));
        p.drawPoint(QPointF(8, 12.5));
        break;
    }
    case ResultKind::Failed:
        p.drawRoundedRect(QRectF(1, 1, 14, 14), 2.5, 2.5);
        p.setPen(mark);
        p.drawLine(QPointF(5, 5), QPointF(11, 11));
        p.drawLine(QPointF(11, 5), QPointF(5, 11));
        break;
    }
    return pixmap;
}

} // namespace

QIcon resultSign(ResultKind kind) {
    // Drawn once: the view asks for the sign of every row it paints.
    static const std::array<QIcon, 4> signs = [] {
        std::array<QIcon, 4> drawn;
        // Each icon holds pixmaps at 16, 24 and 32 pixels, so Qt can pick the closest one for the
        // size the view asks for.
        for (ResultKind k :
             {ResultKind::Converted, ResultKind::Renamed, ResultKind::Lossy, ResultKind::Failed})
            for (int size : {16, 24, 32})
                drawn[static_cast<size_t>(k)].addPixmap(drawSign(k, size));
        return drawn;
    }();
    // QIcon copies are implicitly shared, so this returns a handle to the cached pixmaps without
    // repainting them.
    return signs[static_cast<size_t>(kind)];
}

} // namespace orv
