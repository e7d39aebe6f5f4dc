/*
 * Test helpers for the conversion tests: engine options, deck descriptions parsed from JSON, a
 * folder of fixture files built with the engine, slide text extraction, and Linux /proc inspection
 * of engine processes. makeDeckFixtures writes every fixture into one folder with mkdeck, and
 * later fixtures are derived from the deck built first. slideTexts opens a presentation, walks
 * each draw page's shapes recursively and closes the document afterwards. The process helpers read
 * /proc/<pid>/stat and cmdline so tests can find soffice.bin children of a process, their work
 * folders and whether they still run.
 */
#include "support/EngineFixtures.h"

#include "engine/Engine.h"
#include "engine/EngineDocuments.h"
#include "mkdeck/DeckBuilder.h"
#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QUrl>
#include <com/sun/star/beans/XPropertySet.hpp>
#include <com/sun/star/drawing/XDrawPages.hpp>
#include <com/sun/star/drawing/XDrawPagesSupplier.hpp>
#include <com/sun/star/drawing/XShapes.hpp>
#include <com/sun/star/lang/XServiceInfo.hpp>
#include <com/sun/star/table/XTable.hpp>
#include <com/sun/star/text/XText.hpp>

namespace orv::test {

using namespace css;
using uno::Reference;
using uno::UNO_QUERY;
using uno::UNO_QUERY_THROW;

EngineOptions testEngineOptions() {
    EngineOptions options = EngineOptions::defaults();
    // A record per test program: programs running side by side must not find each other's
    // engines. Profiles are shared; their slots keep engines apart.
    options.recordFolder += QLatin1Char('-') + QCoreApplication::applicationName();
    return options;
}

mkdeck::DeckDescription fixtureDeckDescription() {
    // The third slide (index 2) carries the picture whose bytes makeDeckFixtures derives as the
    // expected content.
    const auto description = mkdeck::parseDeckDescription(R"({
      "title": "Orvalis fixture",
      "slides": [
        { "layout": "title", "title": "Fixture deck", "subtitle": "Made for the conversion tests" },
        { "title": "Agenda", "bullets": ["Where we stand", ["Numbers", "People"], "What comes next"] },
        { "title": "A picture", "bullets": ["Drawn by the tests"],
          "picture": { "style": "circles", "seed": 3, "width": 320, "height": 200 } },
        { "title": "A table", "table": [["Region", "Q2", "Q3"], ["North", "12", "14"],
                                        ["South", "9", "11"]] }
      ]
    })");
    return *description;
}

mkdeck::DeckDescription lossyFillsDeckDescription() {
    // Two slides whose shapes use pattern, picture and gradient fills, next to one plain shape.
    return *mkdeck::parseDeckDescription(R"({ "slides": [
      { "title": "Patterned", "shapes": [ { "text": "Hatched words", "fill": "pattern" },
                                          { "text": "Plain words" } ] },
      { "title": "Filled", "shapes": [ { "text": "Photo words", "fill": "picture",
                                         "geometry": "ellipse", "seed": 4 },
                                       { "text": "Faded words", "fill": "gradient" } ] }
    ] })");
}

mkdeck::DeckDescription keptContentDeckDescription() {
    // Four slides mixing notes with slide numbers, nested bullets, a picture, a table, a group of
    // two shapes and a column chart.
    return *mkdeck::parseDeckDescription(R"({ "slides": [
      { "layout": "title", "title": "Plain deck", "subtitle": "Nothing to lose",
        "notes": "Opening words on slide", "notesSlideNumber": true },
      { "title": "Points", "bullets": ["One", ["Two"]],
        "picture": { "seed": 2, "width": 120, "height": 80 },
        "notes": "Slide", "notesSlideNumber": true },
      { "title": "Numbers", "table": [["Region", "Q3"], ["North", "14"]],
        "group": [ { "text": "Left" }, { "text": "Right", "geometry": "ellipse" } ] },
      { "title": "Chart", "chart": { "type": "column", "categories": ["Q1", "Q2"],
                                     "series": [{ "name": "Sales", "values": [1, 2] }] } }
    ] })");
}

DeckFixtures makeDeckFixtures(Engine& engine, const QString& folder) {
    DeckFixtures f;
    const mkdeck::DeckDescription description = fixtureDeckDescription();
    f.deck = folder + QStringLiteral("/deck.pptx");
    mkdeck::buildDeck(engine, description, f.deck);
    // Computed from the same picture description, these are the bytes expected back for the third
    // slide's picture.
    f.pictureBytes = mkdeck::pictureBytes(*description.slides[2].picture);

    // A picture outside the deck, in an "outside" subfolder. writeLinkedPictureDeck derives
    // "linked.pptx" from the already built f.deck, so this must follow the first buildDeck.
    f.outsidePicture = folder + QStringLiteral("/outside/secret.png");
    mkdeck::PictureDescription outside;
    outside.style = QStringLiteral("bars");
    outside.seed = 99;
    outside.width = 200;
    outside.height = 120;
    f.outsideBytes = mkdeck::pictureBytes(outside);
    writeFile(f.outsidePicture, f.outsideBytes);
    f.linkedDeck = folder + QStringLiteral("/linked.pptx");
    mkdeck::writeLinkedPictureDeck(engine, f.deck, f.outsidePicture, f.linkedDeck);

    f.passwordDeck = folder + QStringLiteral("/protected.pptx");
    // Same description as the main deck, but protected with the password "secret".
    mkdeck::buildDeck(engine, description, f.passwordDeck, QStringLiteral("secret"));
    f.wordDocument = folder + QStringLiteral("/letter.pptx");
    // A file written by writeWordDocument under a .pptx name.
    mkdeck::writeWordDocument(f.wordDocument, QStringLiteral("Dear reader"));
    f.emptyFile = folder + QStringLiteral("/empty.pptx");
    // A zero-byte file.
    writeFile(f.emptyFile);
    f.corruptZip = folder + QStringLiteral("/corrupt.pptx");
    const QByteArray deckBytes = readAll(f.deck);
    // Keeps the first half of the real deck's bytes, so the archive is cut midway; f.deck must
    // already exist.
    writeFile(f.corruptZip, deckBytes.left(deckBytes.size() / 2));
    f.drawing = folder + QStringLiteral("/handout.pdf");
    // The fixture deck built to a path ending in .pdf.
    mkdeck::buildDeck(engine, description, f.drawing);
    return f;
}

namespace {

// Appends every non-blank line of each shape's text, trimmed, recursing into groups and reading
// tables cell by cell. For example, "A\r\n B " yields "A" and "B", because the empty piece between
// \r and \n is dropped.
void collectTexts(const Reference<drawing::XShapes>& shapes, QStringList& out) {
    const auto addLines = [&](const rtl::OUString& text) {
        for (const QString& line :
             lo::toQ(text).split(QRegularExpression(QStringLiteral("[\r\n]"))))
            if (!line.trimmed().isEmpty())
                out << line.trimmed();
    };
    for (sal_Int32 i = 0; i < shapes->getCount(); ++i) {
        const Reference<lang::XServiceInfo> shape(shapes->getByIndex(i), UNO_QUERY_THROW);
        // Tables read from OOXML do not name their service: know them by their model.
        const Reference<beans::XPropertySet> props(shape, UNO_QUERY);
        Reference<table::XTable> table;
        // Shapes without a property set or without a "Model" property are not treated as tables. A
        // Model that is not an XTable leaves table empty.
        if (props.is() && props->getPropertySetInfo()->hasPropertyByName("Model"))
            table.set(props->getPropertyValue("Model"), UNO_QUERY);
        if (table.is()) {
            for (sal_Int32 r = 0; r < table->getRowCount(); ++r)
                for (sal_Int32 c = 0; c < table->getColumnCount(); ++c)
                    addLines(Reference<text::XText>(table->getCellByPosition(c, r), UNO_QUERY_THROW)
                                 ->getString());
        } else if (Reference<drawing::XShapes> group(shape, UNO_QUERY); group.is()) {
            collectTexts(group, out);
        } else if (Reference<text::XText> text(shape, UNO_QUERY); text.is()) {
            addLines(text->getString());
        }
    }
}

} // namespace

QList<QStringList> slideTexts(Engine& engine, const QString& path) {
    const LoadedPresentation deck = openPresentation(engine, path);
    QList<QStringList> slides;
    // The reading runs under the engine's call limit, with an error text naming the path. The
    // document is closed after it.
    engine.call(engine.options().callLimit, QStringLiteral("Cannot read %1").arg(path), [&] {
        const Reference<drawing::XDrawPages> pages =
            Reference<drawing::XDrawPagesSupplier>(deck.document, UNO_QUERY_THROW)->getDrawPages();
        for (sal_Int32 i = 0; i < pages->getCount(); ++i) {
            QStringList texts;
            collectTexts(Reference<drawing::XShapes>(pages->getByIndex(i), UNO_QUERY_THROW), texts);
            // Each slide's lines are sorted, so results do not depend on shape order; one list per
            // page, in page order.
            texts.sort();
            slides << texts;
        }
    });
    closeDocument(engine, deck.document);
    return slides;
}

QList<qint64> childProcessesOf(qint64 parentPid) {
    QList<qint64> pids;
    // Only numeric /proc entries parse as pids, and exited or zombie processes are skipped.
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString& entry : entries) {
        bool ok = false;
        const qint64 pid = entry.toLongLong(&ok);
        if (!ok || !processRuns(pid))
            continue;
        // "pid (name) state ppid ...": the fields after the last ')'.
        const QByteArray stat = readAll(QStringLiteral("/proc/%1/stat").arg(pid));
        // Skips the ')' and the following space, so fields[0] is the state and fields[1] the
        // parent pid. For example, "42 (a b) S 7 ..." gives "S" and "7"; searching for the last
        // ')' keeps spaces or ')' in the name from shifting fields.
        const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
        if (fields.size() >= 2 && fields[1].toLongLong() == parentPid)
            pids << pid;
    }
    return pids;
}

QList<qint64> engineProcessesOf(qint64 parentPid) {
    QList<qint64> pids = childProcessesOf(parentPid);
    // Keeps children whose first command-line argument ends with "soffice.bin". An unreadable
    // cmdline reads as empty, its first piece is empty, and the process is removed.
    pids.removeIf([](qint64 pid) {
        return !readAll(QStringLiteral("/proc/%1/cmdline").arg(pid))
                    .split('\0')
                    .first()
                    .endsWith("soffice.bin");
    });
    return pids;
}

QString engineWorkFolder(qint64 enginePid) {
    const QByteArray option = "-env:UserInstallation=";
    for (const QByteArray& arg :
         readAll(QStringLiteral("/proc/%1/cmdline").arg(enginePid)).split('\0'))
        if (arg.startsWith(option))
            return QUrl::fromEncoded(arg.mid(option.size())).toLocalFile() +
                   QStringLiteral("/work");
    return {};
}

bool processRuns(qint64 pid) {
    const QByteArray stat = readAll(QStringLiteral("/proc/%1/stat").arg(pid));
    // "pid (name) S ...": the state follows the last ')'.
    const qsizetype close = stat.lastIndexOf(')');
    // A missing stat file reads as empty, so close is -1 and the result is false. States 'Z' and
    // 'X' count as not running.
    return close > 0 && close + 2 < stat.size() && stat[close + 2] != 'Z' && stat[close + 2] != 'X';
}

QStringList folderListing(const QString& folder) {
    // Includes hidden and system entries but not "." and "..". Names are sorted so two listings
    // compare stably.
    QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                               QDir::NoDotAndDotDot);
    names.sort();
    return names;
}

QByteArray readAll(const QString& path) {
    QFile f(path);
    // An unopenable file gives an empty array, the same as an empty file.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace orv::test
