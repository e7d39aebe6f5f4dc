#pragma once

#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace orv::mkdeck {

// A bullet point and how deep it is indented (0 = top level).
struct Bullet {
    QString text;
    int level = 0;
};

// A picture drawn here (a gradient with shapes, seeded so that every build is the same) or
// read from a file.
struct PictureDescription {
    QString file;                              // a PNG or JPEG to embed; empty: draw one
    QString style = QStringLiteral("circles"); // "circles", "bars" or "waves"
    int width = 640;
    int height = 400;
    int seed = 1;
};

struct ChartSeries {
    QString name;
    QList<double> values;
};

struct ChartDescription {
    QString type = QStringLiteral("bar"); // "bar", "column", "line" or "pie"
    QStringList categories;
    QList<ChartSeries> series;
};

// A shape with text, drawn with one kind of fill.
struct ShapeDescription {
    QString text;
    QString fill = QStringLiteral("solid");         // "solid", "gradient", "pattern" or "picture"
    QString geometry = QStringLiteral("rectangle"); // "rectangle" or "ellipse"
    int seed = 1;                                   // of the picture a "picture" fill draws
};

struct SlideDescription {
    QString layout; // "title" for a title slide; otherwise chosen by the content
    QString title;
    QString subtitle;
    QList<Bullet> bullets;
    std::optional<PictureDescription> picture;
    QList<QStringList> table; // first row is the header
    std::optional<ChartDescription> chart;
    QStringList diagram;            // boxes joined by arrows
    QList<ShapeDescription> shapes; // side by side
    QList<ShapeDescription> group;  // side by side, grouped
    QString notes;
    bool notesSlideNumber = false; // a slide-number field ends the notes
};

struct Theme {
    QColor background = QColor(0xF7, 0xF9, 0xFC);
    QColor title = QColor(0x1F, 0x3B, 0x57);
    QColor text = QColor(0x33, 0x40, 0x4D);
    QColor accent = QColor(0x2A, 0x7F, 0xBA);
    QColor accent2 = QColor(0xF2, 0xA5, 0x41);
    QString font = QStringLiteral("Liberation Sans");
};

struct DeckDescription {
    QString title; // document title
    Theme theme;
    QList<SlideDescription> slides;
};

// Reads a description. Unknown keys are ignored; a malformed one gives an error text.
std::optional<DeckDescription> parseDeckDescription(const QByteArray& json,
                                                    QString* error = nullptr);

// A description of a small deck that shows every kind of content, as JSON.
QByteArray exampleDeckJson();

} // namespace orv::mkdeck
