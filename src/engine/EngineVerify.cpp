/*
 * Checks a saved presentation against the one it came from by reading both through the engine into
 * plain facts and comparing those facts. readDeckFacts() walks every slide's shapes, descending
 * into groups, and turns each shape into a ShapeFacts of kind, text, fill and outline, plus the
 * slide's notes text; each slide is read inside an engine.call of its own. slideLosses() pairs
 * source and result shapes and counts what disappeared, changed, lost its fill or was flattened
 * into a picture. describeLosses() turns those counts into sentences prefixed with the slide
 * number. verifySavedPresentation() reopens the saved file, compares with fields kept, compares
 * again with fields left out only if the first pass found differences, and then closes the
 * reopened document.
 */
#include "engine/EngineVerify.h"

#include "base/RunError.h"
#include "engine/Engine.h"

#include <QSet>
#include <algorithm>
#include <array>
#include <com/sun/star/awt/Point.hpp>
#include <com/sun/star/awt/Size.hpp>
#include <com/sun/star/beans/UnknownPropertyException.hpp>
#include <com/sun/star/beans/XPropertySet.hpp>
#include <com/sun/star/container/XEnumeration.hpp>
#include <com/sun/star/container/XEnumerationAccess.hpp>
#include <com/sun/star/drawing/FillStyle.hpp>
#include <com/sun/star/drawing/XDrawPage.hpp>
#include <com/sun/star/drawing/XDrawPages.hpp>
#include <com/sun/star/drawing/XDrawPagesSupplier.hpp>
#include <com/sun/star/drawing/XShape.hpp>
#include <com/sun/star/drawing/XShapeGroup.hpp>
#include <com/sun/star/drawing/XShapes.hpp>
#include <com/sun/star/lang/XServiceInfo.hpp>
#include <com/sun/star/presentation/XPresentationPage.hpp>
#include <com/sun/star/table/XCell.hpp>
#include <com/sun/star/table/XTable.hpp>
#include <com/sun/star/text/XText.hpp>
#include <com/sun/star/text/XTextRange.hpp>

namespace orv {

using namespace css;
using uno::Reference;
using uno::UNO_QUERY;
using uno::UNO_QUERY_THROW;

namespace {

// How far apart (1/100 mm) two outlines may be and still be the same shape: the .ppt format
// stores positions in coarser units than .pptx.
constexpr int kNear = 100;

// The class of the engine's charts, whichever format they were read from.
const QString kChartClassId = QStringLiteral("12dcae26-281f-416f-a234-c3086127382e");

// The shape's kind as the engine names it. Its services do not tell: shapes read from OOXML do
// not name theirs, so the older descriptor is the one reliable source.
QString shapeTypeOf(const Reference<drawing::XShape>& shape) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    // getShapeType() is deprecated in the UNO headers, so the warning is switched off for this one
    // call only.
    return lo::toQ(shape->getShapeType());
#pragma GCC diagnostic pop
}

// The text as read, with or without its fields.
QString readableText(const Reference<text::XText>& text, FieldTexts fields) {
    // A shape without text gives an empty string.
    if (!text.is())
        return {};
    const rtl::OUString shown = text->getString();
    // With fields kept, the text is getString() with runs of whitespace collapsed. For example, "
    // Q3\n results " becomes "Q3 results".
    if (shown.isEmpty() || fields == FieldTexts::Kept)
        return lo::toQ(shown).simplified();
    QStringList paragraphs;
    const Reference<container::XEnumeration> ps =
        Reference<container::XEnumerationAccess>(text, UNO_QUERY_THROW)->createEnumeration();
    // Without fields, the text is rebuilt paragraph by paragraph from its portions, skipping the
    // field portions. Paragraphs are joined by a space, which is also what simplified() makes of
    // line breaks in the kept form.
    while (ps->hasMoreElements()) {
        const Reference<container::XEnumerationAccess> paragraph(ps->nextElement(), UNO_QUERY);
        if (!paragraph.is())
            continue; // a table inside text: not found in presentations
        QString line;
        const Reference<container::XEnumeration> portions = paragraph->createEnumeration();
        while (portions->hasMoreElements()) {
            const Reference<text::XTextRange> portion(portions->nextElement(), UNO_QUERY_THROW);
            const Reference<beans::XPropertySet> props(portion, UNO_QUERY);
            // A portion without properties keeps an empty type, so it counts as plain text.
            rtl::OUString type;
            if (props.is())
                props->getPropertyValue("TextPortionType") >>= type;
            if (type != "TextField")
                line += lo::toQ(portion->getString());
        }
        paragraphs << line;
    }
    return paragraphs.join(QLatin1Char(' ')).simplified();
}

// A shape without a FillStyle property counts as unfilled. Hatch maps to Pattern, and any style
// not listed becomes None.
ShapeFacts::Fill fillOf(const Reference<beans::XPropertySet>& props) {
    drawing::FillStyle style = drawing::FillStyle_NONE;
    try {
        props->getPropertyValue("FillStyle") >>= style;
    } catch (const beans::UnknownPropertyException&) {
    }
    switch (style) {
    case drawing::FillStyle_SOLID:
        return ShapeFacts::Fill::Solid;
    case drawing::FillStyle_GRADIENT:
        return ShapeFacts::Fill::Gradient;
    case drawing::FillStyle_HATCH:
        return ShapeFacts::Fill::Pattern;
    case drawing::FillStyle_BITMAP:
        return ShapeFacts::Fill::Picture;
    default:
        return ShapeFacts::Fill::None;
    }
}

// A shape that lacks the property is never taken for an empty placeholder.
bool isEmptyPlaceholder(const Reference<beans::XPropertySet>& props) {
    bool empty = false;
    try {
        props->getPropertyValue("IsEmptyPresentationObject") >>= empty;
    } catch (const beans::UnknownPropertyException&) {
    }
    return empty;
}

// A group contributes its members, flattened into the same list, and never itself. The kind comes
// from the suffix of the type name, so drawing and presentation variants of a shape are treated
// alike.
void collectShapes(const Reference<drawing::XShapes>& shapes, FieldTexts fields,
                   QList<ShapeFacts>& out) {
    for (sal_Int32 i = 0; i < shapes->getCount(); ++i) {
        const Reference<drawing::XShape> shape(shapes->getByIndex(i), UNO_QUERY);
        if (!shape.is())
            continue;
        if (const Reference<drawing::XShapeGroup> group(shape, UNO_QUERY); group.is()) {
            collectShapes(Reference<drawing::XShapes>(shape, UNO_QUERY_THROW), fields, out);
            continue;
        }
        const QString type = shapeTypeOf(shape);
        const Reference<beans::XPropertySet> props(shape, UNO_QUERY_THROW);
        // Types in the presentation namespace are the layout's placeholders.
        const bool placeholder = type.startsWith(QLatin1String("com.sun.star.presentation."));
        ShapeFacts facts;
        if (type.endsWith(QLatin1String("GraphicObjectShape"))) {
            facts.kind = ShapeFacts::Kind::Picture;
        } else if (type.endsWith(QLatin1String("TableShape"))) {
            facts.kind = ShapeFacts::Kind::Table;
            // A table's text is its cells read row by row, left to right, joined by spaces. A
            // model that is not an XTable leaves the text empty.
            const Reference<table::XTable> table(props->getPropertyValue("Model"), UNO_QUERY);
            QStringList cells;
            for (sal_Int32 r = 0; table.is() && r < table->getRowCount(); ++r)
                for (sal_Int32 c = 0; c < table->getColumnCount(); ++c)
                    cells << readableText(
                        Reference<text::XText>(table->getCellByPosition(c, r), UNO_QUERY), fields);
            facts.text = cells.join(QLatin1Char(' ')).simplified();
        } else if (type.endsWith(QLatin1String("OLE2Shape")) ||
                   type.endsWith(QLatin1String("ChartShape")) ||
                   type.endsWith(QLatin1String("CalcShape"))) {
            // Known by its class, so that the object need not be loaded.
            rtl::OUString classId;
            props->getPropertyValue("CLSID") >>= classId;
            // The comparison ignores case, so a class id written in capitals still counts as a
            // chart.
            facts.kind = lo::toQ(classId).compare(kChartClassId, Qt::CaseInsensitive) == 0
                             ? ShapeFacts::Kind::Chart
                             : ShapeFacts::Kind::Object;
        } else {
            facts.text = readableText(Reference<text::XText>(shape, UNO_QUERY), fields);
            // For example, an empty rectangle with a solid fill is left out below, while one with
            // a gradient is kept.
            facts.fill = fillOf(props);
            // Plain shapes count for their text and for fills that a format may not keep.
            if (facts.text.isEmpty() && facts.fill != ShapeFacts::Fill::Gradient &&
                facts.fill != ShapeFacts::Fill::Pattern && facts.fill != ShapeFacts::Fill::Picture)
                continue;
        }
        // Placeholders the user never filled are skipped, so a format that drops them does not
        // report them as missing. Empty plain-shape placeholders without a rich fill were already
        // skipped above.
        if (placeholder && facts.kind != ShapeFacts::Kind::Shape && isEmptyPlaceholder(props))
            continue;
        // Position and size are in 1/100 mm. This outline is what pairing and near() compare.
        const awt::Point at = shape->getPosition();
        const awt::Size size = shape->getSize();
        facts.rect = QRect(at.X, at.Y, size.Width, size.Height);
        out << facts;
    }
}

// Every shape on the notes page that offers text contributes it, joined by spaces. A page without
// a notes page gives an empty string.
QString notesOf(const Reference<drawing::XDrawPage>& page, FieldTexts fields) {
    const Reference<presentation::XPresentationPage> presentationPage(page, UNO_QUERY);
    if (!presentationPage.is())
        return {};
    const Reference<drawing::XShapes> notes(presentationPage->getNotesPage(), UNO_QUERY);
    QStringList texts;
    for (sal_Int32 i = 0; notes.is() && i < notes->getCount(); ++i)
        if (const Reference<text::XText> text(notes->getByIndex(i), UNO_QUERY); text.is())
            texts << readableText(text, fields);
    return texts.join(QLatin1Char(' ')).simplified();
}

// --- comparison --------------------------------------------------------------------------------

bool near(const QRect& a, const QRect& b) {
    // Each of the four edges may differ by at most kNear. For example, left edges at 1000 and 1090
    // are near, but 1000 and 1101 are not.
    return std::abs(a.left() - b.left()) <= kNear && std::abs(a.top() - b.top()) <= kNear &&
           std::abs(a.right() - b.right()) <= kNear && std::abs(a.bottom() - b.bottom()) <= kNear;
}

// The sum of the four edge offsets, widened to 64 bits before adding. For example, a shape moved
// 30 right and 40 down is 30+30+40+40 = 140 away.
qint64 distance(const QRect& a, const QRect& b) {
    return qint64(std::abs(a.left() - b.left())) + std::abs(a.top() - b.top()) +
           std::abs(a.right() - b.right()) + std::abs(a.bottom() - b.bottom());
}

// "1 chart" / "2 charts".
QString count(int n, const char* one, const char* many) {
    return QStringLiteral("%1 %2").arg(n).arg(QLatin1String(n == 1 ? one : many));
}

// Every caller passes one of the three rich fills, so the default branch stands for Picture.
const char* fillName(ShapeFacts::Fill fill) {
    switch (fill) {
    case ShapeFacts::Fill::Gradient:
        return "gradient";
    case ShapeFacts::Fill::Pattern:
        return "pattern";
    default:
        return "picture";
    }
}

// Gradient, pattern and picture fills, the ones whose loss is reported. Solid colour and no fill
// are not reported.
bool richFill(ShapeFacts::Fill fill) {
    return fill == ShapeFacts::Fill::Gradient || fill == ShapeFacts::Fill::Pattern ||
           fill == ShapeFacts::Fill::Picture;
}

// Works in three steps. First it pairs shapes that match exactly. Then it explains each unpaired
// source shape as drawn into a picture, changed in place, or missing. Finally it turns the counts
// into sentences. Result shapes with no source counterpart are never reported.
QStringList slideLosses(const SlideFacts& source, const SlideFacts& result) {
    using Kind = ShapeFacts::Kind;
    const QList<ShapeFacts>& src = source.shapes;
    const QList<ShapeFacts>& res = result.shapes;
    QList<int> matchOf(src.size(), -1);
    QList<bool> used(res.size(), false);

    // Shapes that kept their kind and text, the closest pairs first. Shapes without text pair
    // only where they stand.
    struct Pair {
        qint64 distance;
        int s, r;
    };
    QList<Pair> pairs;
    // A pair needs equal kind and equal text. A plain shape without text pairs only with a result
    // near its outline, since empty shapes would otherwise match anywhere.
    for (int s = 0; s < src.size(); ++s)
        for (int r = 0; r < res.size(); ++r)
            if (src[s].kind == res[r].kind && src[s].text == res[r].text &&
                (src[s].kind != Kind::Shape || !src[s].text.isEmpty() ||
                 near(src[s].rect, res[r].rect)))
                pairs.append({distance(src[s].rect, res[r].rect), s, r});
    // stable_sort keeps index order among equal distances. So two identical captions, 0 and 500
    // away from one result, give that result to the nearer one, and ties go to the lower source
    // index.
    std::stable_sort(pairs.begin(), pairs.end(),
                     [](const Pair& a, const Pair& b) { return a.distance < b.distance; });
    // Greedy assignment, nearest pairs first: each source shape and each result shape is taken at
    // most once.
    for (const Pair& p : std::as_const(pairs))
        if (matchOf[p.s] < 0 && !used[p.r]) {
            matchOf[p.s] = p.r;
            used[p.r] = true;
        }

    int textInPicture = 0, tablesInPicture = 0, chartsInPicture = 0;
    QSet<int> textPictures; // the pictures that text went into
    int textChanged = 0, tableTextChanged = 0;
    int textBoxesMissing = 0, shapesMissing = 0, picturesMissing = 0, chartsMissing = 0,
        objectsMissing = 0, tablesMissing = 0;
    // [source fill][solid colour or none]
    std::array<std::array<int, 2>, 3> fills{};

    // Counts a rich source fill that became a plain one. The row is the source fill (0 gradient, 1
    // pattern, 2 picture); the column is 0 for solid and 1 for none. For example, a gradient
    // turned solid adds to fills[0][0], while a gradient turned into a pattern counts nothing.
    const auto compareFill = [&](const ShapeFacts& s, const ShapeFacts& r) {
        if (!richFill(s.fill) || richFill(r.fill))
            return;
        const int from = s.fill == ShapeFacts::Fill::Gradient  ? 0
                         : s.fill == ShapeFacts::Fill::Pattern ? 1
                                                               : 2;
        ++fills[from][r.fill == ShapeFacts::Fill::Solid ? 0 : 1];
    };

    for (int s = 0; s < src.size(); ++s) {
        const ShapeFacts& f = src[s];
        // A paired shape is not a loss, but a paired plain shape may still have lost its fill.
        if (matchOf[s] >= 0) {
            if (f.kind == Kind::Shape)
                compareFill(f, res[matchOf[s]]);
            continue;
        }
        // Drawn into a picture that stands where the shape stood (a group may become one).
        const QRect within = f.rect.adjusted(kNear, kNear, -kNear, -kNear);
        int picture = -1;
        for (int r = 0; r < res.size() && picture < 0; ++r)
            if (res[r].kind == Kind::Picture && !used[r] &&
                (within.isValid() ? res[r].rect.contains(within)
                                  : res[r].rect.contains(f.rect.center())))
                picture = r;
        // The picture is not marked used, so several shapes may be drawn into one. Pictures,
        // objects and empty shapes found inside one count nothing.
        if (picture >= 0) {
            if (f.kind == Kind::Shape && !f.text.isEmpty()) {
                ++textInPicture;
                textPictures.insert(picture);
            } else if (f.kind == Kind::Table) {
                ++tablesInPicture;
            } else if (f.kind == Kind::Chart) {
                ++chartsInPicture;
            }
            continue;
        }
        // Still there, with other text.
        int changed = -1;
        for (int r = 0; r < res.size() && changed < 0; ++r)
            if (!used[r] && res[r].kind == f.kind && near(res[r].rect, f.rect))
                changed = r;
        if (changed >= 0 && (f.kind == Kind::Shape || f.kind == Kind::Table)) {
            used[changed] = true;
            if (f.kind == Kind::Table) {
                ++tableTextChanged;
            } else {
                ++textChanged;
                compareFill(f, res[changed]);
            }
            continue;
        }
        // A lost plain shape with text counts as a text box; one without text counts as a shape.
        switch (f.kind) {
        case Kind::Shape:
            ++(f.text.isEmpty() ? shapesMissing : textBoxesMissing);
            break;
        case Kind::Picture:
            ++picturesMissing;
            break;
        case Kind::Chart:
            ++chartsMissing;
            break;
        case Kind::Object:
            ++objectsMissing;
            break;
        case Kind::Table:
            ++tablesMissing;
            break;
        }
    }

    // The sentences come in a fixed order: flattened into pictures, lost fills, changed texts,
    // missing shapes, then notes.
    QStringList losses;
    // For example, three text shapes drawn into one picture give "the text of 3 shapes became part
    // of a picture".
    if (textInPicture)
        losses << QStringLiteral("the text of %1 became part of %2")
                      .arg(count(textInPicture, "shape", "shapes"),
                           textPictures.size() == 1 ? QStringLiteral("a picture")
                                                    : QStringLiteral("pictures"));
    if (tablesInPicture)
        losses << count(tablesInPicture, "table became a picture", "tables became pictures");
    if (chartsInPicture)
        losses << count(chartsInPicture, "chart became a picture", "charts became pictures");
    // For example, fills[0][1] == 2 gives "2 gradient fills were removed".
    for (int from = 0; from < 3; ++from) {
        const char* name = fillName(from == 0   ? ShapeFacts::Fill::Gradient
                                    : from == 1 ? ShapeFacts::Fill::Pattern
                                                : ShapeFacts::Fill::Picture);
        for (int to = 0; to < 2; ++to) {
            const int n = fills[from][to];
            if (!n)
                continue;
            const QString what =
                n == 1 ? QStringLiteral("a %1 fill was").arg(QLatin1String(name))
                       : QStringLiteral("%1 %2 fills were").arg(n).arg(QLatin1String(name));
            losses << what + (to == 0 ? QStringLiteral(" replaced by a solid colour")
                                      : QStringLiteral(" removed"));
        }
    }
    if (textChanged)
        losses
            << QStringLiteral("the text of %1 changed").arg(count(textChanged, "shape", "shapes"));
    if (tableTextChanged)
        losses << QStringLiteral("the text of %1 changed")
                      .arg(count(tableTextChanged, "table", "tables"));
    if (textBoxesMissing)
        losses << count(textBoxesMissing, "text box", "text boxes") + QStringLiteral(" missing");
    if (shapesMissing)
        losses << count(shapesMissing, "shape", "shapes") + QStringLiteral(" missing");
    if (picturesMissing)
        losses << count(picturesMissing, "picture", "pictures") + QStringLiteral(" missing");
    if (chartsMissing)
        losses << count(chartsMissing, "chart", "charts") + QStringLiteral(" missing");
    if (objectsMissing)
        losses << count(objectsMissing, "embedded object", "embedded objects") +
                      QStringLiteral(" missing");
    if (tablesMissing)
        losses << count(tablesMissing, "table", "tables") + QStringLiteral(" missing");
    // Notes count only when the source had some, either lost entirely or with other text. Notes
    // added in the result are not reported.
    if (!source.notes.isEmpty() && result.notes.isEmpty())
        losses << QStringLiteral("the notes are missing");
    else if (!source.notes.isEmpty() && source.notes != result.notes)
        losses << QStringLiteral("the text of the notes changed");
    return losses;
}

} // namespace

// Every engine access runs through engine.call with the call limit and the failure text. The draw
// pages and their count are fetched once, then each slide's shapes and notes are read in a call of
// their own.
DeckFacts readDeckFacts(Engine& engine, const Reference<lang::XComponent>& document,
                        const QString& failure, FieldTexts fields) {
    const Reference<drawing::XDrawPages> pages =
        engine.call(engine.options().callLimit, failure, [&] {
            return Reference<drawing::XDrawPagesSupplier>(document, UNO_QUERY_THROW)
                ->getDrawPages();
        });
    const sal_Int32 n =
        engine.call(engine.options().callLimit, failure, [&] { return pages->getCount(); });
    DeckFacts deck;
    for (sal_Int32 i = 0; i < n; ++i) {
        // One limit per slide: a deck of many slides takes long as a whole.
        deck << engine.call(engine.options().callLimit, failure, [&] {
            const Reference<drawing::XDrawPage> page(pages->getByIndex(i), UNO_QUERY_THROW);
            SlideFacts slide;
            collectShapes(Reference<drawing::XShapes>(page, UNO_QUERY_THROW), fields, slide.shapes);
            slide.notes = notesOf(page, fields);
            return slide;
        });
    }
    return deck;
}

// A different slide count is reported once, then slides are compared by position up to the shorter
// deck. For example, 5 source slides and 4 result slides give "the result has 4 slides instead of
// 5" and compare slides 1 to 4.
QStringList describeLosses(const DeckFacts& source, const DeckFacts& result) {
    QStringList losses;
    if (result.size() != source.size())
        losses << QStringLiteral("the result has %1 instead of %2")
                      .arg(count(int(result.size()), "slide", "slides"))
                      .arg(source.size());
    for (int i = 0; i < std::min(source.size(), result.size()); ++i)
        for (const QString& loss : slideLosses(source[i], result[i]))
            losses << QStringLiteral("slide %1: %2").arg(i + 1).arg(loss);
    return losses;
}

// A file that cannot be reopened raises an AutomationError. A RunError or UNO exception after that
// is returned as a single loss instead of being thrown.
QStringList verifySavedPresentation(Engine& engine, const LoadedPresentation& source,
                                    const QString& savedFile) {
    const QString failure = QStringLiteral("Cannot verify %1").arg(savedFile);
    LoadedPresentation saved;
    try {
        saved = openPresentation(engine, savedFile);
    } catch (const RunError& e) {
        throw RunError(
            err::AutomationError,
            QStringLiteral("The result cannot be opened again: %1").arg(e.description()));
    }
    // The result opened: whatever goes wrong from here is the check's failure, not the file's.
    QStringList losses;
    // Both decks are read again in each pass; no facts are kept between passes. If the first pass
    // finds nothing, the second is skipped. Otherwise the result is whatever the fields-left-out
    // pass reports, even if that is empty.
    try {
        // Texts are first compared as shown, which is quick; only when something differs are
        // they read again without their fields, which differ between formats.
        for (const FieldTexts fields : {FieldTexts::Kept, FieldTexts::LeftOut}) {
            const DeckFacts before = readDeckFacts(engine, source.document, failure, fields);
            const DeckFacts after = readDeckFacts(engine, saved.document, failure, fields);
            losses = describeLosses(before, after);
            if (losses.isEmpty())
                break;
        }
    } catch (const RunError& e) {
        losses = {QStringLiteral("the check could not be completed (%1)").arg(e.description())};
    } catch (const uno::Exception&) {
        losses = {QStringLiteral("the check could not be completed (%1: %2)")
                      .arg(failure, lo::caughtExceptionText())};
    }
    // Reached after the check has finished or after a RunError or UNO exception during it has been
    // turned into a loss.
    closeDocument(engine, saved.document);
    return losses;
}

} // namespace orv
