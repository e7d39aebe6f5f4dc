/*
 * Builds presentation files through the office engine's UNO API and rewrites OOXML packages as raw
 * ZIP parts. buildDeck creates a presentation model that has no frame and lets Builder fill it:
 * the master background first, then for each slide a layout, its placeholders, a content area
 * split into columns, and the notes. It then saves and closes the document. pictureBytes supplies
 * image bytes, either read from a file or drawn from a seed so the same seed gives the same image.
 * readPackage reads a ZIP through the engine into a name-to-bytes map, writeLinkedPictureDeck
 * rewrites that map so slide pictures become external links, and writePackage zips it again.
 */
#include "mkdeck/DeckBuilder.h"

#include "base/RunError.h"
#include "engine/Engine.h"
#include "engine/EngineDocuments.h"
#include "engine/UnoRuntime.h"
#include "mkdeck/ZipWriter.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSaveFile>
#include <QUrl>
#include <cmath>
#include <com/sun/star/awt/FontWeight.hpp>
#include <com/sun/star/awt/Gradient.hpp>
#include <com/sun/star/awt/Point.hpp>
#include <com/sun/star/awt/Size.hpp>
#include <com/sun/star/awt/XBitmap.hpp>
#include <com/sun/star/beans/NamedValue.hpp>
#include <com/sun/star/beans/XPropertySet.hpp>
#include <com/sun/star/chart/XChartDataArray.hpp>
#include <com/sun/star/chart/XChartDocument.hpp>
#include <com/sun/star/chart/XDiagram.hpp>
#include <com/sun/star/container/XEnumerationAccess.hpp>
#include <com/sun/star/container/XNameAccess.hpp>
#include <com/sun/star/document/XDocumentPropertiesSupplier.hpp>
#include <com/sun/star/drawing/BitmapMode.hpp>
#include <com/sun/star/drawing/ConnectorType.hpp>
#include <com/sun/star/drawing/FillStyle.hpp>
#include <com/sun/star/drawing/Hatch.hpp>
#include <com/sun/star/drawing/LineStyle.hpp>
#include <com/sun/star/drawing/XDrawPage.hpp>
#include <com/sun/star/drawing/XDrawPages.hpp>
#include <com/sun/star/drawing/XDrawPagesSupplier.hpp>
#include <com/sun/star/drawing/XMasterPageTarget.hpp>
#include <com/sun/star/drawing/XShape.hpp>
#include <com/sun/star/drawing/XShapeGrouper.hpp>
#include <com/sun/star/drawing/XShapes.hpp>
#include <com/sun/star/frame/XLoadable.hpp>
#include <com/sun/star/frame/XStorable.hpp>
#include <com/sun/star/graphic/GraphicProvider.hpp>
#include <com/sun/star/graphic/XGraphic.hpp>
#include <com/sun/star/io/SequenceInputStream.hpp>
#include <com/sun/star/io/XInputStream.hpp>
#include <com/sun/star/io/XSeekableInputStream.hpp>
#include <com/sun/star/lang/XMultiServiceFactory.hpp>
#include <com/sun/star/lang/XServiceInfo.hpp>
#include <com/sun/star/packages/zip/ZipFileAccess.hpp>
#include <com/sun/star/presentation/XPresentationPage.hpp>
#include <com/sun/star/table/XCellRange.hpp>
#include <com/sun/star/table/XTable.hpp>
#include <com/sun/star/text/XText.hpp>
#include <com/sun/star/text/XTextContent.hpp>
#include <com/sun/star/util/XCloseable.hpp>
#include <map>

namespace orv::mkdeck {

using namespace css;
using uno::Any;
using uno::Reference;
using uno::UNO_QUERY;
using uno::UNO_QUERY_THROW;

namespace {

// Page layouts of Impress (its AutoLayout numbers).
constexpr sal_Int16 kLayoutTitle = 0;
constexpr sal_Int16 kLayoutTitleContent = 1;
constexpr sal_Int16 kLayoutTitleOnly = 19;

// A rectangle on the page, in the same units as the page's Width and Height properties, with x and
// y at the top-left corner.
struct Box {
    sal_Int32 x, y, w, h;
};

// Drops the alpha byte so the engine gets a plain 0xRRGGBB integer; opaque white 0xffffffff
// becomes 0x00ffffff.
sal_Int32 rgb(const QColor& c) {
    return sal_Int32(c.rgb() & 0xffffff);
}

// Every build failure uses the AutomationError code, with the file name and the reason in the
// message.
RunError buildError(const QString& fileName, const QString& why) {
    return RunError(err::AutomationError, QStringLiteral("Cannot build %1: %2").arg(fileName, why));
}

// Throws if the object has no XPropertySet; the name is read as ASCII.
void setProp(const Reference<uno::XInterface>& object, const char* name, const Any& value) {
    Reference<beans::XPropertySet>(object, UNO_QUERY_THROW)
        ->setPropertyValue(rtl::OUString::createFromAscii(name), value);
}

// Copies the bytes into a UNO sequence; the size is narrowed to sal_Int32.
uno::Sequence<sal_Int8> toSequence(const QByteArray& bytes) {
    return uno::Sequence<sal_Int8>(reinterpret_cast<const sal_Int8*>(bytes.constData()),
                                   sal_Int32(bytes.size()));
}

// Fills one new presentation document. m_page and m_shapes hold the slide that buildSlide is
// working on, and every helper that adds shapes puts them there, so those helpers are only valid
// inside buildSlide.
class Builder {
public:
    // m_document is declared before m_factory, so it is moved in before the factory is queried
    // from it; reordering the fields would query an empty reference.
    Builder(Reference<uno::XComponentContext> context, Reference<lang::XComponent> document,
            const Theme& theme)
        : m_context(std::move(context)), m_document(std::move(document)),
          m_factory(m_document, UNO_QUERY_THROW), m_theme(theme) {}

    void build(const DeckDescription& description) {
        const Reference<drawing::XDrawPages> pages =
            Reference<drawing::XDrawPagesSupplier>(m_document, UNO_QUERY_THROW)->getDrawPages();
        // Only adds pages until there is one for each slide; pages beyond that count are kept.
        while (pages->getCount() < description.slides.size())
            pages->insertNewByIndex(pages->getCount() - 1);
        const Reference<drawing::XDrawPage> first(pages->getByIndex(0), UNO_QUERY_THROW);
        const Reference<beans::XPropertySet> size(first, UNO_QUERY_THROW);
        // If a property cannot be extracted, the field keeps its default of 28000 by 15750.
        size->getPropertyValue("Width") >>= m_width;
        size->getPropertyValue("Height") >>= m_height;
        // The theme background goes on the master of the first page, so slides that use that
        // master inherit it; title slides override it on their own page.
        setBackground(
            Reference<drawing::XMasterPageTarget>(first, UNO_QUERY_THROW)->getMasterPage(),
            m_theme.background);

        for (int i = 0; i < description.slides.size(); ++i)
            buildSlide(Reference<drawing::XDrawPage>(pages->getByIndex(i), UNO_QUERY_THROW),
                       description.slides[i]);
        // An empty title leaves the document properties untouched.
        if (!description.title.isEmpty())
            Reference<document::XDocumentPropertiesSupplier>(m_document, UNO_QUERY_THROW)
                ->getDocumentProperties()
                ->setTitle(lo::toOU(description.title));
    }

private:
    // m_page and m_shapes must be set before any helper runs, because placeholder and addShape
    // work on them.
    void buildSlide(const Reference<drawing::XDrawPage>& page, const SlideDescription& slide) {
        m_page = page;
        m_shapes.set(page, UNO_QUERY_THROW);
        const bool titleSlide = slide.layout == QLatin1String("title");
        const bool bullets = !slide.bullets.isEmpty();
        // "title" gets the title layout; otherwise a slide with bullets gets title and content,
        // and any other slide gets title only. The placeholders that the layout creates are the
        // ones looked up below.
        setProp(page, "Layout",
                Any(titleSlide ? kLayoutTitle
                    : bullets  ? kLayoutTitleContent
                               : kLayoutTitleOnly));

        // With the default width of 28000 the margin is 1400, and the gap between content parts
        // below is 700.
        const sal_Int32 margin = m_width / 20;
        if (titleSlide) {
            setBackground(page, m_theme.title);
            // A title slide gets white text on the theme's title color, with the title block
            // starting at 30% of the height.
            if (auto title = placeholder("TitleTextShape"); title.is()) {
                place(title, {margin, m_height * 30 / 100, m_width - 2 * margin, m_height / 4});
                writeText(title, slide.title, QColor(Qt::white), 44, true);
            }
            if (auto subtitle = otherPlaceholder("TitleTextShape"); subtitle.is()) {
                place(subtitle, {margin, m_height * 58 / 100, m_width - 2 * margin, m_height / 6});
                writeText(subtitle, slide.subtitle, m_theme.accent2, 24, false);
            }
            // The early return means a title slide ignores bullets, pictures, tables and every
            // other content field, though its notes are still written.
            addNotes(slide);
            return;
        }

        if (auto title = placeholder("TitleTextShape"); title.is()) {
            place(title, {margin, m_height * 5 / 100, m_width - 2 * margin, m_height * 15 / 100});
            writeText(title, slide.title, m_theme.title, 36, true);
            setProp(title, "TextHorizontalAdjust", Any(sal_Int32(0)));
        }
        // A thin accent bar under the title: one sixth of the width wide, 1/120 of the height
        // tall, at 21% of the height.
        const Reference<drawing::XShape> bar =
            addShape("com.sun.star.drawing.RectangleShape",
                     {margin, m_height * 21 / 100, m_width / 6, m_height / 120});
        fill(bar, m_theme.accent);

        // The content area, split in two when a slide has two kinds of content.
        const Box area{margin, m_height * 27 / 100, m_width - 2 * margin, m_height * 64 / 100};
        // Counts the kinds of content present, from 0 to 7; the area gets one column per kind.
        const int parts = int(bullets) + int(slide.picture.has_value()) +
                          int(!slide.table.isEmpty()) + int(slide.chart.has_value()) +
                          int(!slide.diagram.isEmpty()) + int(!slide.shapes.isEmpty()) +
                          int(!slide.group.isEmpty());
        const sal_Int32 gap = margin / 2;
        // With an area 25200 wide, a gap of 700 and 3 parts, each part is (25200 - 1400) / 3 =
        // 8600 wide. With 0 or 1 parts a part takes the full width.
        const sal_Int32 partWidth = parts > 1 ? (area.w - gap * (parts - 1)) / parts : area.w;
        int used = 0;
        // Each call hands out the next column from the left, so the order of the if statements
        // below fixes the left-to-right order of the content.
        const auto next = [&] {
            const Box b{area.x + used * (partWidth + gap), area.y, partWidth, area.h};
            ++used;
            return b;
        };
        if (bullets)
            writeBullets(slide.bullets, next());
        if (slide.picture)
            addPicture(*slide.picture, next());
        if (!slide.table.isEmpty())
            addTable(slide.table, next());
        if (slide.chart)
            addChart(*slide.chart, next());
        if (!slide.diagram.isEmpty())
            addDiagram(slide.diagram, next());
        if (!slide.shapes.isEmpty())
            addShapes(slide.shapes, next());
        // Group shapes are first added to the page one by one, then collected into a
        // ShapeCollection and grouped on the current page.
        if (!slide.group.isEmpty()) {
            const Reference<drawing::XShapes> members(
                m_context->getServiceManager()->createInstanceWithContext(
                    "com.sun.star.drawing.ShapeCollection", m_context),
                UNO_QUERY_THROW);
            for (const Reference<drawing::XShape>& shape : addShapes(slide.group, next()))
                members->add(shape);
            Reference<drawing::XShapeGrouper>(m_page, UNO_QUERY_THROW)->group(members);
        }
        addNotes(slide);
    }

    // Returns the first shape on the current page that supports com.sun.star.presentation.<kind>,
    // or null if there is none. Shapes without XServiceInfo are skipped.
    Reference<drawing::XShape> placeholder(const char* kind) {
        const rtl::OUString type =
            "com.sun.star.presentation." + rtl::OUString::createFromAscii(kind);
        for (sal_Int32 i = 0; i < m_shapes->getCount(); ++i) {
            const Reference<lang::XServiceInfo> shape(m_shapes->getByIndex(i), UNO_QUERY);
            if (shape.is() && shape->supportsService(type))
                return Reference<drawing::XShape>(shape, UNO_QUERY_THROW);
        }
        return nullptr;
    }

    // The subtitle placeholder names no service of its own: it is the other placeholder.
    Reference<drawing::XShape> otherPlaceholder(const char* kind) {
        const rtl::OUString type =
            "com.sun.star.presentation." + rtl::OUString::createFromAscii(kind);
        for (sal_Int32 i = 0; i < m_shapes->getCount(); ++i) {
            const Reference<lang::XServiceInfo> shape(m_shapes->getByIndex(i), UNO_QUERY);
            // Takes the first presentation shape that is not of the given kind.
            if (shape.is() && shape->supportsService("com.sun.star.presentation.Shape") &&
                !shape->supportsService(type))
                return Reference<drawing::XShape>(shape, UNO_QUERY_THROW);
        }
        return nullptr;
    }

    // Creates the shape through the document's factory, adds it to the current page and only then
    // sets its position and size.
    Reference<drawing::XShape> addShape(const char* type, const Box& box) {
        Reference<drawing::XShape> shape(
            m_factory->createInstance(rtl::OUString::createFromAscii(type)), UNO_QUERY_THROW);
        m_shapes->add(shape);
        place(shape, box);
        return shape;
    }

    // Sets position and size through XShape rather than through properties.
    static void place(const Reference<drawing::XShape>& shape, const Box& box) {
        shape->setPosition(awt::Point(box.x, box.y));
        shape->setSize(awt::Size(box.w, box.h));
    }

    // With outline set, the shape keeps whatever line it already has; otherwise its border is
    // switched off.
    static void fill(const Reference<uno::XInterface>& object, const QColor& color,
                     bool outline = false) {
        setProp(object, "FillStyle", Any(drawing::FillStyle_SOLID));
        setProp(object, "FillColor", Any(rgb(color)));
        if (!outline)
            setProp(object, "LineStyle", Any(drawing::LineStyle_NONE));
    }

    // A new Background object is made for each call, so the master page and each title slide get
    // their own.
    void setBackground(const Reference<uno::XInterface>& page, const QColor& color) {
        const Reference<uno::XInterface> background =
            m_factory->createInstance("com.sun.star.drawing.Background");
        setProp(background, "FillStyle", Any(drawing::FillStyle_SOLID));
        setProp(background, "FillColor", Any(rgb(color)));
        setProp(page, "Background",
                Any(Reference<beans::XPropertySet>(background, UNO_QUERY_THROW)));
    }

    // Sets the character properties on the whole shape or cell, so they cover all of its text;
    // points is a float font height.
    void styleText(const Reference<uno::XInterface>& object, const QColor& color, float points,
                   bool bold) {
        setProp(object, "CharColor", Any(rgb(color)));
        setProp(object, "CharHeight", Any(points));
        setProp(object, "CharFontName", Any(lo::toOU(m_theme.font)));
        setProp(object, "CharWeight", Any(bold ? awt::FontWeight::BOLD : awt::FontWeight::NORMAL));
    }

    // Replaces all text in the shape, then styles it.
    void writeText(const Reference<drawing::XShape>& shape, const QString& text,
                   const QColor& color, float points, bool bold) {
        Reference<text::XText>(shape, UNO_QUERY_THROW)->setString(lo::toOU(text));
        styleText(shape, color, points, bold);
    }

    // Uses the layout's outline placeholder if the page has one and otherwise adds a text shape;
    // either way it is moved into the given box.
    void writeBullets(const QList<Bullet>& bullets, const Box& box) {
        Reference<drawing::XShape> body = placeholder("OutlinerShape");
        if (!body.is())
            body = addShape("com.sun.star.drawing.TextShape", box);
        place(body, box);
        QStringList lines;
        for (const Bullet& b : bullets)
            lines << b.text;
        const Reference<text::XText> text(body, UNO_QUERY_THROW);
        // Joining the bullets with newlines gives one paragraph per bullet, which the loop below
        // walks in step with the bullet list.
        text->setString(lo::toOU(lines.join(QLatin1Char('\n'))));
        styleText(body, m_theme.text, 24, false);
        const Reference<container::XEnumeration> paragraphs =
            Reference<container::XEnumerationAccess>(text, UNO_QUERY_THROW)->createEnumeration();
        // Stops early if the text has fewer paragraphs than bullets. Bullets below the top level
        // get 20 points instead of the 24 set for the whole body.
        for (const Bullet& b : bullets) {
            if (!paragraphs->hasMoreElements())
                break;
            const Reference<uno::XInterface> paragraph(paragraphs->nextElement(), UNO_QUERY_THROW);
            setProp(paragraph, "NumberingLevel", Any(sal_Int16(b.level)));
            if (b.level > 0)
                setProp(paragraph, "CharHeight", Any(20.0f));
        }
    }

    // The bytes are decoded by Qt only to learn the proportions; the engine decodes them again for
    // the graphic itself.
    void addPicture(const PictureDescription& description, const Box& box) {
        const QByteArray bytes = pictureBytes(description);
        const QImage image = QImage::fromData(bytes);
        // Fit the picture into the box, keeping its proportions.
        sal_Int32 w = box.w;
        // For a box 8000 by 10000 and a 400 by 300 image, h = 8000 * 300 / 400 = 6000, which fits,
        // so the picture is 8000 by 6000 and sits 2000 down. For a 300 by 600 image, h = 16000 is
        // too tall, so h becomes 10000 and w becomes 5000. An image Qt cannot read fills the whole
        // box.
        sal_Int32 h =
            image.isNull() ? box.h : sal_Int32(qint64(w) * image.height() / image.width());
        if (h > box.h) {
            h = box.h;
            w = image.isNull() ? box.w : sal_Int32(qint64(h) * image.width() / image.height());
        }
        const Reference<drawing::XShape> shape =
            addShape("com.sun.star.drawing.GraphicObjectShape",
                     {box.x + (box.w - w) / 2, box.y + (box.h - h) / 2, w, h});
        setProp(shape, "Graphic", Any(graphicOf(bytes)));
    }

    // The column count is the widest row's length; shorter rows get empty cells, because value(c)
    // returns an empty string past a row's end.
    void addTable(const QList<QStringList>& rows, const Box& box) {
        int columns = 0;
        for (const QStringList& row : rows)
            columns = std::max(columns, int(row.size()));
        // Row height is the box height shared among the rows, capped at 1400. For example, 10000
        // over 5 rows gives 2000, which is capped to 1400. An empty list divides by 1 instead of
        // 0.
        const sal_Int32 rowHeight =
            std::min<sal_Int32>(box.h / std::max<int>(rows.size(), 1), 1400);
        const Reference<drawing::XShape> shape =
            addShape("com.sun.star.drawing.TableShape",
                     {box.x, box.y, box.w, rowHeight * sal_Int32(rows.size())});
        const Reference<table::XTable> table(
            Reference<beans::XPropertySet>(shape, UNO_QUERY_THROW)->getPropertyValue("Model"),
            UNO_QUERY_THROW);
        // A new table has a few rows and columns already.
        if (const sal_Int32 more = columns - table->getColumnCount(); more > 0)
            table->getColumns()->insertByIndex(table->getColumnCount(), more);
        else if (more < 0)
            table->getColumns()->removeByIndex(columns, -more);
        if (const sal_Int32 more = sal_Int32(rows.size()) - table->getRowCount(); more > 0)
            table->getRows()->insertByIndex(table->getRowCount(), more);
        else if (more < 0)
            table->getRows()->removeByIndex(sal_Int32(rows.size()), -more);
        // The column loop does not run when no row has cells, so the width division never sees
        // zero columns.
        for (int c = 0; c < columns; ++c)
            setProp(table->getColumns()->getByIndex(c).get<Reference<uno::XInterface>>(), "Width",
                    Any(sal_Int32(box.w / columns)));
        for (int r = 0; r < rows.size(); ++r)
            setProp(table->getRows()->getByIndex(r).get<Reference<uno::XInterface>>(), "Height",
                    Any(rowHeight));
        for (int r = 0; r < rows.size(); ++r) {
            for (int c = 0; c < columns; ++c) {
                const Reference<uno::XInterface> cell(table->getCellByPosition(c, r),
                                                      UNO_QUERY_THROW);
                Reference<text::XText>(cell, UNO_QUERY_THROW)
                    ->setString(lo::toOU(rows[r].value(c)));
                // Row 0 is the header in the accent color; after it, odd rows use a slightly
                // darker background and even rows the plain one. Cell borders are kept.
                fill(cell,
                     r == 0 ? m_theme.accent
                            : (r % 2 ? m_theme.background.darker(106) : m_theme.background),
                     true);
                // Header cells are white and bold; all others use the theme text color, at 18
                // points.
                styleText(cell, r == 0 ? QColor(Qt::white) : m_theme.text, 18, r == 0);
            }
        }
    }

    // An embedded chart: the CLSID is set on the OLE shape before its Model is read as the chart
    // document.
    void addChart(const ChartDescription& description, const Box& box) {
        const Reference<drawing::XShape> shape = addShape("com.sun.star.drawing.OLE2Shape", box);
        setProp(shape, "CLSID", Any(rtl::OUString("12dcae26-281f-416f-a234-c3086127382e")));
        const Reference<chart::XChartDocument> chart(
            Reference<beans::XPropertySet>(shape, UNO_QUERY_THROW)->getPropertyValue("Model"),
            UNO_QUERY_THROW);
        const Reference<lang::XMultiServiceFactory> chartFactory(chart, UNO_QUERY_THROW);
        // "line" and "pie" pick those diagrams; any other type, including an unknown one, gets a
        // bar diagram.
        const char* type =
            description.type == QLatin1String("line")  ? "com.sun.star.chart.LineDiagram"
            : description.type == QLatin1String("pie") ? "com.sun.star.chart.PieDiagram"
                                                       : "com.sun.star.chart.BarDiagram";
        const Reference<chart::XDiagram> diagram(
            chartFactory->createInstance(rtl::OUString::createFromAscii(type)), UNO_QUERY_THROW);
        chart->setDiagram(diagram);
        // Only the exact type "bar" gets Vertical; other types that fall back to the bar diagram
        // keep the default.
        if (description.type == QLatin1String("bar"))
            setProp(diagram, "Vertical", Any(true)); // bars run across

        // Data rows are categories and data columns are series. A series with fewer values than
        // there are categories gets 0.0 for the missing ones, through value(r).
        const int rows = int(description.categories.size());
        uno::Sequence<uno::Sequence<double>> data(rows);
        for (int r = 0; r < rows; ++r) {
            uno::Sequence<double> row(sal_Int32(description.series.size()));
            for (int s = 0; s < description.series.size(); ++s)
                row.getArray()[s] = description.series[s].values.value(r);
            data.getArray()[r] = row;
        }
        uno::Sequence<rtl::OUString> categories(rows);
        for (int r = 0; r < rows; ++r)
            categories.getArray()[r] = lo::toOU(description.categories[r]);
        uno::Sequence<rtl::OUString> names(sal_Int32(description.series.size()));
        for (int s = 0; s < description.series.size(); ++s)
            names.getArray()[s] = lo::toOU(description.series[s].name);
        const Reference<chart::XChartDataArray> array(chart->getData(), UNO_QUERY_THROW);
        array->setData(data);
        array->setRowDescriptions(categories);
        array->setColumnDescriptions(names);
        setProp(chart, "HasMainTitle", Any(false));
        // A legend is shown only for a pie chart or for more than one series.
        setProp(chart, "HasLegend",
                Any(description.series.size() > 1 || description.type == QLatin1String("pie")));
    }

    // Needs at least one step, since n divides the width. With a width of 25200 and 4 steps, gap =
    // 25200 / 16 = 1575, each box is (25200 - 4725) / 4 = 5118 wide, and its height is the smaller
    // of a third of the box height and 3412.
    void addDiagram(const QStringList& steps, const Box& box) {
        const int n = int(steps.size());
        const sal_Int32 gap = box.w / (4 * n);
        const sal_Int32 w = (box.w - gap * (n - 1)) / n;
        const sal_Int32 h = std::min(box.h / 3, w * 2 / 3);
        std::vector<Reference<drawing::XShape>> boxes;
        for (int i = 0; i < n; ++i) {
            const Reference<drawing::XShape> shape =
                addShape("com.sun.star.drawing.RectangleShape",
                         {box.x + i * (w + gap), box.y + (box.h - h) / 2, w, h});
            // Box colors alternate: even steps use the accent color and odd steps accent2.
            fill(shape, i % 2 ? m_theme.accent2 : m_theme.accent);
            setProp(shape, "CornerRadius", Any(sal_Int32(h / 6)));
            writeText(shape, steps[i], QColor(Qt::white), 22, true);
            boxes.push_back(shape);
        }
        // A connector joins each adjacent pair of boxes at fixed glue point indices; it is added
        // with an empty box because its geometry comes from the shapes it joins.
        for (int i = 0; i + 1 < n; ++i) {
            const Reference<drawing::XShape> arrow =
                addShape("com.sun.star.drawing.ConnectorShape", {0, 0, 0, 0});
            setProp(arrow, "StartShape", Any(boxes[i]));
            setProp(arrow, "EndShape", Any(boxes[i + 1]));
            setProp(arrow, "StartGluePointIndex", Any(sal_Int32(1)));
            setProp(arrow, "EndGluePointIndex", Any(sal_Int32(3)));
            setProp(arrow, "EdgeKind", Any(drawing::ConnectorType_LINE));
            setProp(arrow, "LineColor", Any(rgb(m_theme.text)));
            setProp(arrow, "LineWidth", Any(sal_Int32(70)));
            setProp(arrow, "LineEndName", Any(rtl::OUString("Arrow")));
            setProp(arrow, "LineEndWidth", Any(sal_Int32(350)));
        }
    }

    // Shapes with text side by side in the box, each with its fill.
    std::vector<Reference<drawing::XShape>> addShapes(const QList<ShapeDescription>& shapes,
                                                      const Box& box) {
        // Needs at least one shape. Gap is w / (6n); each shape is square unless half the box
        // height is smaller than the width.
        const int n = int(shapes.size());
        const sal_Int32 gap = box.w / (6 * n);
        const sal_Int32 w = (box.w - gap * (n - 1)) / n;
        const sal_Int32 h = std::min(box.h / 2, w);
        std::vector<Reference<drawing::XShape>> made;
        for (int i = 0; i < n; ++i) {
            const ShapeDescription& d = shapes[i];
            const Reference<drawing::XShape> shape = addShape(
                d.geometry == QLatin1String("ellipse") ? "com.sun.star.drawing.EllipseShape"
                                                       : "com.sun.star.drawing.RectangleShape",
                {box.x + i * (w + gap), box.y + (box.h - h) / 2, w, h});
            // Fill kinds are "pattern", "picture" and "gradient"; anything else gets a solid fill
            // with alternating accent colors and its outline kept.
            if (d.fill == QLatin1String("pattern")) {
                // The OOXML export writes a hatch as a pattern fill.
                drawing::Hatch hatch;
                hatch.Style = drawing::HatchStyle_SINGLE;
                hatch.Color = rgb(m_theme.accent);
                hatch.Distance = 100;
                hatch.Angle = 450;
                setProp(shape, "FillStyle", Any(drawing::FillStyle_HATCH));
                setProp(shape, "FillHatch", Any(hatch));
            } else if (d.fill == QLatin1String("picture")) {
                // A picture fill is drawn at 160 by 120 from the shape's own seed, in the default
                // circles style, and stretched over the shape.
                PictureDescription picture;
                picture.seed = d.seed;
                picture.width = 160;
                picture.height = 120;
                setProp(shape, "FillStyle", Any(drawing::FillStyle_BITMAP));
                setProp(shape, "FillBitmap",
                        Any(Reference<awt::XBitmap>(graphicOf(pictureBytes(picture)),
                                                    UNO_QUERY_THROW)));
                setProp(shape, "FillBitmapMode", Any(drawing::BitmapMode_STRETCH));
            } else if (d.fill == QLatin1String("gradient")) {
                // A linear gradient from the accent color to accent2, both at full intensity.
                awt::Gradient gradient;
                gradient.Style = awt::GradientStyle_LINEAR;
                gradient.StartColor = rgb(m_theme.accent);
                gradient.EndColor = rgb(m_theme.accent2);
                gradient.StartIntensity = 100;
                gradient.EndIntensity = 100;
                gradient.StepCount = 0;
                setProp(shape, "FillStyle", Any(drawing::FillStyle_GRADIENT));
                setProp(shape, "FillGradient", Any(gradient));
            } else {
                fill(shape, i % 2 ? m_theme.accent2 : m_theme.accent, true);
            }
            // Shape text is always bold, 20 points, in the theme's title color.
            writeText(shape, d.text, m_theme.title, 20, true);
            made.push_back(shape);
        }
        return made;
    }

    // Hands the bytes to the engine's graphic provider through an in-memory stream, so no file is
    // needed.
    Reference<graphic::XGraphic> graphicOf(const QByteArray& bytes) {
        const Reference<io::XInputStream> stream(
            io::SequenceInputStream::createStreamFromSequence(m_context, toSequence(bytes)),
            UNO_QUERY_THROW);
        return graphic::GraphicProvider::create(m_context)->queryGraphic(
            lo::props({lo::prop("InputStream", stream)}));
    }

    // Does nothing when the slide has no notes and asks for no slide number. Otherwise it writes
    // into the first text-capable shape on the notes page and appends a page-number field when
    // asked.
    void addNotes(const SlideDescription& slide) {
        const QString& notes = slide.notes;
        if (notes.isEmpty() && !slide.notesSlideNumber)
            return;
        const Reference<drawing::XShapes> shapes(
            Reference<presentation::XPresentationPage>(m_page, UNO_QUERY_THROW)->getNotesPage(),
            UNO_QUERY_THROW);
        // A new notes page holds the slide's picture and the notes placeholder, which names no
        // service of its own: it is the one that holds text.
        for (sal_Int32 i = 0; i < shapes->getCount(); ++i) {
            const Reference<text::XText> text(shapes->getByIndex(i), UNO_QUERY);
            if (text.is()) {
                text->setString(lo::toOU(notes));
                if (slide.notesSlideNumber)
                    text->insertTextContent(
                        text->getEnd(),
                        Reference<text::XTextContent>(
                            m_factory->createInstance("com.sun.star.text.TextField.PageNumber"),
                            UNO_QUERY_THROW),
                        false);
                return;
            }
        }
    }

    Reference<uno::XComponentContext> m_context;
    Reference<lang::XComponent> m_document;
    Reference<lang::XMultiServiceFactory> m_factory;
    Theme m_theme;
    // Defaults used only when the first page does not report its size.
    sal_Int32 m_width = 28000;
    sal_Int32 m_height = 15750;
    Reference<drawing::XDrawPage> m_page;
    Reference<drawing::XShapes> m_shapes;
};

// OOXML filters are recognized by "2007 XML" anywhere in the filter name.
bool isOoxml(const QString& filter) {
    return filter.contains(QLatin1String("2007 XML"));
}

// ODF presentation filters are recognized by the "impress8" prefix.
bool isOdf(const QString& filter) {
    return filter.startsWith(QLatin1String("impress8"));
}

} // namespace

// A file is returned as its raw bytes, in whatever format it has; a file that cannot be opened
// throws FileNotFound. Without a file, an image is drawn from the seed.
QByteArray pictureBytes(const PictureDescription& description) {
    if (!description.file.isEmpty()) {
        QFile f(description.file);
        if (!f.open(QIODevice::ReadOnly))
            throw RunError(err::FileNotFound,
                           QStringLiteral("Cannot read the picture %1").arg(description.file));
        return f.readAll();
    }
    QRandomGenerator random(quint32(description.seed));
    // Each call takes numbers from the shared generator, so the order of the drawing calls is part
    // of what makes a seed repeatable.
    const auto hue = [&] {
        return QColor::fromHsv(random.bounded(360), 120 + random.bounded(100), 200);
    };
    QImage image(description.width, description.height, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, description.width, description.height);
    sky.setColorAt(0, hue().lighter(130));
    sky.setColorAt(1, hue().darker(140));
    p.fillRect(image.rect(), sky);
    p.setPen(Qt::NoPen);
    if (description.style == QLatin1String("bars")) {
        // Draws 6 to 9 bars, each in a slot twice its base width; for a width of 160 and 8 bars, w
        // = 10.
        const int n = 6 + random.bounded(4);
        const int w = description.width / (n * 2);
        for (int i = 0; i < n; ++i) {
            const int h = description.height / 5 + random.bounded(description.height * 3 / 5);
            p.setBrush(hue());
            p.drawRoundedRect(QRectF(w / 2 + i * 2 * w, description.height - h, w * 1.4, h), 6, 6);
        }
    } else if (description.style == QLatin1String("waves")) {
        // Five translucent bands with baselines from 35% to 83% of the height, each a sine wave of
        // amplitude 25 with a random phase between 0 and 6.27.
        for (int band = 0; band < 5; ++band) {
            QPainterPath path(QPointF(0, description.height));
            const double base = description.height * (0.35 + 0.12 * band);
            const double phase = random.bounded(628) / 100.0;
            for (int x = 0; x <= description.width; x += 8)
                path.lineTo(x, base + 25 * std::sin(phase + x / 60.0));
            path.lineTo(description.width, description.height);
            QColor c = hue();
            c.setAlpha(150);
            p.setBrush(c);
            p.drawPath(path);
        }
    } else {
        // The default style: 14 translucent circles at random positions.
        for (int i = 0; i < 14; ++i) {
            QColor c = hue();
            c.setAlpha(110 + random.bounded(100));
            p.setBrush(c);
            const int r = 20 + random.bounded(description.height / 4);
            p.drawEllipse(
                QPoint(random.bounded(description.width), random.bounded(description.height)), r,
                r);
        }
    }
    // Painting must end before the image is encoded.
    p.end();
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

// The file type comes from the extension alone. A password is accepted only for OOXML and ODF
// filters.
void buildDeck(Engine& engine, const DeckDescription& description, const QString& fileName,
               const QString& password) {
    const QString filter = filterForExtension(QFileInfo(fileName).suffix());
    if (filter.isEmpty())
        throw buildError(fileName,
                         QStringLiteral("unknown file type (use %1)").arg(knownSaveExtensions()));
    if (!password.isEmpty() && !isOoxml(filter) && !isOdf(filter))
        throw buildError(fileName, QStringLiteral("only OOXML and ODF files can have a password"));
    uno::Sequence<beans::PropertyValue> extra;
    if (isOoxml(filter) && !password.isEmpty())
        // The OOXML export encrypts only when given the password and the crypto type together.
        extra = lo::props(
            {lo::prop("EncryptionData",
                      lo::seq<beans::NamedValue>(
                          {beans::NamedValue("OOXPassword", Any(lo::toOU(password))),
                           beans::NamedValue("CryptoType", Any(rtl::OUString("Standard")))}))});
    else if (!password.isEmpty())
        extra = lo::props({lo::prop("Password", lo::toOU(password))});

    // If the builder throws, the inner catch closes the new document before rethrowing. UNO
    // exceptions that reach the outer catch become build errors carrying the engine's message.
    LoadedPresentation deck;
    try {
        deck.document = engine.call(
            engine.options().saveLimit, QStringLiteral("Cannot build %1").arg(fileName), [&] {
                // A model without a frame or view: closing a view that holds a table made through
                // the API crashes this engine version.
                const Reference<frame::XLoadable> model(
                    engine.context()->getServiceManager()->createInstanceWithContext(
                        "com.sun.star.presentation.PresentationDocument", engine.context()),
                    UNO_QUERY_THROW);
                model->initNew();
                const Reference<lang::XComponent> doc(model, UNO_QUERY_THROW);
                try {
                    Builder(engine.context(), doc, description.theme).build(description);
                } catch (...) {
                    closeDocument(engine, doc);
                    throw;
                }
                return doc;
            });
    } catch (const uno::Exception&) {
        throw buildError(fileName, lo::caughtExceptionText());
    }
    try {
        // The document is closed whether saving succeeds or throws.
        savePresentation(engine, deck, fileName, extra);
    } catch (...) {
        closeDocument(engine, deck.document);
        throw;
    }
    closeDocument(engine, deck.document);
}

// Writes a minimal Word package with the content types, the root relationship and a single
// paragraph holding the HTML-escaped text.
void writeWordDocument(const QString& fileName, const QString& text) {
    ZipWriter zip;
    zip.add(
        QStringLiteral("[Content_Types].xml"),
        R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
        R"(<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
        R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)"
        R"(<Default Extension="xml" ContentType="application/xml"/>)"
        R"(<Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/>)"
        R"(</Types>)");
    zip.add(
        QStringLiteral("_rels/.rels"),
        R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
        R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
        R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="word/document.xml"/>)"
        R"(</Relationships>)");
    zip.add(
        QStringLiteral("word/document.xml"),
        QByteArrayLiteral(
            R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
            R"(<w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main">)"
            R"(<w:body><w:p><w:r><w:t>)") +
            text.toHtmlEscaped().toUtf8() + "</w:t></w:r></w:p></w:body></w:document>");
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves an existing file as it was.
    QSaveFile out(fileName);
    const QByteArray bytes = zip.finish();
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit())
        throw buildError(fileName, out.errorString());
}

// Turns every embedded slide picture into an external link to linkedFile and removes the embedded
// media parts. If no picture was linked it throws, and nothing is written.
void writeLinkedPictureDeck(Engine& engine, const QString& deck, const QString& linkedFile,
                            const QString& fileName) {
    std::map<QString, QByteArray> parts = readPackage(engine, deck);

    // The link target is the absolute file URL of the linked file, percent-encoded, and every
    // picture points to it.
    const QByteArray target = QUrl::fromLocalFile(QFileInfo(linkedFile).absoluteFilePath())
                                  .toString(QUrl::FullyEncoded)
                                  .toUtf8();
    // The relationship XML is matched with regular expressions, not parsed; only self-closing
    // Relationship elements are found.
    static const QRegularExpression relationship(QStringLiteral("<Relationship ([^>]*?)/>"));
    static const QRegularExpression attribute(QStringLiteral("(\\w+)=\"([^\"]*)\""));
    QStringList embedded;
    int linked = 0;
    for (auto& [name, data] : parts) {
        if (!name.startsWith(QLatin1String("ppt/slides/_rels/")))
            continue;
        // "ppt/slides/_rels/slide1.xml.rels" drops its 17-character folder prefix and its ".rels"
        // suffix, which gives "ppt/slides/slide1.xml".
        const QString slide =
            QStringLiteral("ppt/slides/") + name.mid(17).chopped(int(qstrlen(".rels")));
        QString rels = QString::fromUtf8(data);
        QString out;
        qsizetype last = 0;
        for (auto m = relationship.globalMatch(rels); m.hasNext();) {
            const auto match = m.next();
            QMap<QString, QString> attrs;
            for (auto a = attribute.globalMatch(match.captured(1)); a.hasNext();) {
                const auto am = a.next();
                attrs[am.captured(1)] = am.captured(2);
            }
            // Copies the text between matches unchanged, so only the rewritten relationships
            // differ from the original.
            out += rels.mid(last, match.capturedStart() - last);
            last = match.capturedEnd();
            // Relationships that are not images, or that already have a TargetMode, are kept as
            // they are.
            if (!attrs.value(QStringLiteral("Type")).endsWith(QLatin1String("/image")) ||
                attrs.contains(QStringLiteral("TargetMode"))) {
                out += match.captured(0);
                continue;
            }
            // A relative target such as "../media/image1.png" becomes "/ppt/media/image1.png", the
            // same form that the part names take in the erase below.
            embedded << QDir::cleanPath(QStringLiteral("/ppt/slides/") +
                                        attrs.value(QStringLiteral("Target")));
            const QString id = attrs.value(QStringLiteral("Id"));
            out +=
                QStringLiteral(
                    "<Relationship Id=\"%1\" Type=\"%2\" Target=\"%3\" TargetMode=\"External\"/>")
                    .arg(id, attrs.value(QStringLiteral("Type")), QString::fromUtf8(target));
            // In the slide XML, the picture's r:embed reference to this id becomes r:link.
            parts[slide].replace("r:embed=\"" + id.toUtf8() + '"', "r:link=\"" + id.toUtf8() + '"');
            ++linked;
        }
        out += rels.mid(last);
        data = out.toUtf8();
    }
    if (linked == 0)
        throw buildError(fileName, QStringLiteral("%1 has no embedded picture to link").arg(deck));

    // Removes the media parts that the rewritten relationships used to embed.
    std::erase_if(parts, [&](const auto& part) {
        return embedded.contains(QDir::cleanPath(QStringLiteral("/") + part.first));
    });
    writePackage(parts, fileName);
}

// Every entry of the ZIP becomes one map entry under the name the engine reports. A file that
// cannot be opened, or a UNO exception, becomes a build error.
std::map<QString, QByteArray> readPackage(Engine& engine, const QString& fileName) {
    // Read through the engine: no ZIP reader is needed here. The bytes go over the pipe, as the
    // engine may not see the file.
    std::map<QString, QByteArray> parts;
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw buildError(fileName, file.errorString());
    const QByteArray bytes = file.readAll();
    try {
        engine.call(
            engine.options().callLimit, QStringLiteral("Cannot read %1").arg(fileName), [&] {
                const Reference<io::XSeekableInputStream> package =
                    io::SequenceInputStream::createStreamFromSequence(
                        engine.context(), uno::Sequence<sal_Int8>(
                                              reinterpret_cast<const sal_Int8*>(bytes.constData()),
                                              sal_Int32(bytes.size())));
                const Reference<container::XNameAccess> zip(
                    engine.context()->getServiceManager()->createInstanceWithArgumentsAndContext(
                        "com.sun.star.packages.zip.ZipFileAccess",
                        lo::seq<uno::Any>(
                            {uno::Any(Reference<io::XInputStream>(package, UNO_QUERY_THROW))}),
                        engine.context()),
                    UNO_QUERY_THROW);
                for (const rtl::OUString& name : zip->getElementNames()) {
                    const Reference<io::XInputStream> in(zip->getByName(name), UNO_QUERY_THROW);
                    QByteArray data;
                    uno::Sequence<sal_Int8> chunk;
                    // Reads each entry in chunks of up to 64 KiB until readBytes returns 0.
                    while (const sal_Int32 n = in->readBytes(chunk, 65536))
                        data.append(reinterpret_cast<const char*>(chunk.getConstArray()), n);
                    in->closeInput();
                    parts[lo::toQ(name)] = data;
                }
            });
    } catch (const uno::Exception&) {
        throw buildError(fileName, lo::caughtExceptionText());
    }
    return parts;
}

// [Content_Types].xml is written first if present; the remaining parts follow in the map's sorted
// name order. All parts use the same compression method.
void writePackage(const std::map<QString, QByteArray>& parts, const QString& fileName,
                  ZipWriter::Method method) {
    const QString types = QStringLiteral("[Content_Types].xml");
    ZipWriter zip;
    if (const auto it = parts.find(types); it != parts.end())
        zip.add(types, it->second, method);
    for (const auto& [name, data] : parts)
        if (name != types)
            zip.add(name, data, method);
    // As in writeWordDocument, the target is replaced only when commit succeeds.
    QSaveFile out(fileName);
    const QByteArray bytes = zip.finish();
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit())
        throw buildError(fileName, out.errorString());
}

} // namespace orv::mkdeck
