/*
 * Turns a JSON deck description into a DeckDescription, and supplies a built-in example of one.
 * parseDeckDescription walks the root object, then the theme, then each slide in order, using the
 * helpers here for colors, nested bullet lists and shape lists. Any key that is missing or of the
 * wrong type leaves the default from the struct in place. It fails, with a text in *error when
 * error is given, only when the input is not a JSON object or yields no slides. exampleDeckJson is
 * JSON text describing six slides, one for each kind of content.
 */
#include "mkdeck/DeckDescription.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace orv::mkdeck {

namespace {

// QColor::fromString accepts forms such as "#1F3B57" or an SVG color name. A missing key or a
// non-string gives an empty string, which is not a valid color, so the fallback (the Theme
// default) is kept.
QColor colorOr(const QJsonValue& v, const QColor& fallback) {
    const QColor c = QColor::fromString(v.toString());
    return c.isValid() ? c : fallback;
}

// Flattens a nested list into out in document order. A nested array adds one to the level of its
// items, so ["Revenue", ["Europe", "Asia"]] gives Revenue at level 0 and Europe and Asia at level
// 1. Any other value is taken as text, so a non-string becomes an empty bullet.
void addBullets(const QJsonArray& items, int level, QList<Bullet>& out) {
    for (const QJsonValue& item : items) {
        if (item.isArray())
            addBullets(item.toArray(), level + 1, out);
        else
            out.append({item.toString(), level});
    }
}

// Each entry becomes one shape. A non-object entry yields a shape with empty text and all
// defaults, and a key that is absent or of the wrong type keeps the default from ShapeDescription.
QList<ShapeDescription> shapesOf(const QJsonArray& items) {
    QList<ShapeDescription> shapes;
    for (const QJsonValue& item : items) {
        const QJsonObject o = item.toObject();
        ShapeDescription shape;
        shape.text = o.value(QLatin1String("text")).toString();
        shape.fill = o.value(QLatin1String("fill")).toString(shape.fill);
        shape.geometry = o.value(QLatin1String("geometry")).toString(shape.geometry);
        shape.seed = o.value(QLatin1String("seed")).toInt(shape.seed);
        shapes << shape;
    }
    return shapes;
}

} // namespace

std::optional<DeckDescription> parseDeckDescription(const QByteArray& json, QString* error) {
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &parseError);
    // A syntax error and a top-level array both fail here; the parser's own message is preferred
    // when it has one.
    if (!doc.isObject()) {
        if (error)
            *error = parseError.error != QJsonParseError::NoError
                         ? parseError.errorString()
                         : QStringLiteral("the description is not a JSON object");
        return std::nullopt;
    }
    const QJsonObject root = doc.object();
    DeckDescription deck;
    deck.title = root.value(QLatin1String("title")).toString();
    // A missing theme gives an empty object, so every theme field keeps its default.
    const QJsonObject theme = root.value(QLatin1String("theme")).toObject();
    deck.theme.background =
        colorOr(theme.value(QLatin1String("background")), deck.theme.background);
    deck.theme.title = colorOr(theme.value(QLatin1String("title")), deck.theme.title);
    deck.theme.text = colorOr(theme.value(QLatin1String("text")), deck.theme.text);
    deck.theme.accent = colorOr(theme.value(QLatin1String("accent")), deck.theme.accent);
    deck.theme.accent2 = colorOr(theme.value(QLatin1String("accent2")), deck.theme.accent2);
    deck.theme.font = theme.value(QLatin1String("font")).toString(deck.theme.font);

    for (const QJsonValue& v : root.value(QLatin1String("slides")).toArray()) {
        const QJsonObject s = v.toObject();
        SlideDescription slide;
        slide.layout = s.value(QLatin1String("layout")).toString();
        slide.title = s.value(QLatin1String("title")).toString();
        slide.subtitle = s.value(QLatin1String("subtitle")).toString();
        slide.notes = s.value(QLatin1String("notes")).toString();
        // toBool yields false for anything but a JSON true.
        slide.notesSlideNumber = s.value(QLatin1String("notesSlideNumber")).toBool();
        slide.shapes = shapesOf(s.value(QLatin1String("shapes")).toArray());
        slide.group = shapesOf(s.value(QLatin1String("group")).toArray());
        addBullets(s.value(QLatin1String("bullets")).toArray(), 0, slide.bullets);
        // The key's presence alone adds a picture. With no "file" the file name stays empty, which
        // the header marks as a picture to be drawn from style and seed.
        if (s.contains(QLatin1String("picture"))) {
            const QJsonObject p = s.value(QLatin1String("picture")).toObject();
            PictureDescription pic;
            pic.file = p.value(QLatin1String("file")).toString();
            pic.style = p.value(QLatin1String("style")).toString(pic.style);
            pic.width = p.value(QLatin1String("width")).toInt(pic.width);
            pic.height = p.value(QLatin1String("height")).toInt(pic.height);
            pic.seed = p.value(QLatin1String("seed")).toInt(pic.seed);
            slide.picture = pic;
        }
        for (const QJsonValue& row : s.value(QLatin1String("table")).toArray()) {
            QStringList cells;
            for (const QJsonValue& cell : row.toArray())
                cells << (cell.isDouble() ? QString::number(cell.toDouble()) : cell.toString());
            slide.table << cells;
        }
        if (s.contains(QLatin1String("chart"))) {
            const QJsonObject c = s.value(QLatin1String("chart")).toObject();
            ChartDescription chart;
            chart.type = c.value(QLatin1String("type")).toString(chart.type);
            for (const QJsonValue& cat : c.value(QLatin1String("categories")).toArray())
                chart.categories << cat.toString();
            for (const QJsonValue& sv : c.value(QLatin1String("series")).toArray()) {
                ChartSeries series;
                series.name = sv.toObject().value(QLatin1String("name")).toString();
                for (const QJsonValue& x : sv.toObject().value(QLatin1String("values")).toArray())
                    series.values << x.toDouble();
                chart.series << series;
            }
            slide.chart = chart;
        }
        for (const QJsonValue& box : s.value(QLatin1String("diagram")).toArray())
            slide.diagram << box.toString();
        deck.slides << slide;
    }
    // At least one slide is required. Slides themselves are never rejected, even when every field
    // is empty.
    if (deck.slides.isEmpty()) {
        if (error)
            *error = QStringLiteral("the description has no slides");
        return std::nullopt;
    }
    return deck;
}

QByteArray exampleDeckJson() {
    return R"({
  "title": "Quarterly Review",
  "theme": { "background": "#F7F9FC", "title": "#1F3B57", "text": "#33404D",
             "accent": "#2A7FBA", "accent2": "#F2A541", "font": "Liberation Sans" },
  "slides": [
    { "layout": "title", "title": "Quarterly Review", "subtitle": "Third quarter, at a glance",
      "notes": "Welcome everyone." },
    { "title": "Highlights",
      "bullets": ["Revenue up 12 % on the quarter", ["Europe +8 %", "Asia +21 %"],
                  "Two new products shipped", "Customer satisfaction at 4.6 of 5"] },
    { "title": "Where we work",
      "bullets": ["Three offices", "Forty-two people"],
      "picture": { "style": "circles", "seed": 7 } },
    { "title": "Figures by region",
      "table": [["Region", "Q2", "Q3", "Change"],
                ["Europe", "1.20", "1.30", "+8 %"],
                ["Asia", "0.95", "1.15", "+21 %"],
                ["Americas", "1.40", "1.42", "+1 %"]] },
    { "title": "Sales trend",
      "chart": { "type": "column", "categories": ["Q1", "Q2", "Q3"],
                 "series": [{ "name": "Europe", "values": [1.1, 1.2, 1.3] },
                            { "name": "Asia", "values": [0.8, 0.95, 1.15] }] } },
    { "title": "How a release ships", "diagram": ["Plan", "Build", "Test", "Ship"] }
  ]
}
)";
}

} // namespace orv::mkdeck
