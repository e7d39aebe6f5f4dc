// Checking a converted file against its source: real conversions through the engine of decks
// made here, and the comparison on its own for differences the engine cannot be made to produce.
#include "convert/Converter.h"
#include "convert/OutputOptions.h"
#include "engine/EngineAutomation.h"
#include "engine/EnginePool.h"
#include "engine/EngineVerify.h"
#include "mkdeck/DeckBuilder.h"
#include "support/EngineFixtures.h"
#include "support/OleFile.h"
#include "support/ScriptedInteraction.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <com/sun/star/frame/XModel.hpp>

using namespace orv;
using namespace orv::test;
using namespace Qt::StringLiterals;

namespace {

// Builds the facts of a text shape; its kind is left as ShapeFacts initialises it and the fill is
// solid unless given, so the rows below write only what differs.
ShapeFacts shape(const QString& text, QRect rect, ShapeFacts::Fill fill = ShapeFacts::Fill::Solid) {
    ShapeFacts f;
    f.text = text;
    f.rect = rect;
    f.fill = fill;
    return f;
}

// Builds the facts of a picture, chart or table at a place, with empty text unless given; the fill
// is left as ShapeFacts initialises it.
ShapeFacts item(ShapeFacts::Kind kind, QRect rect, const QString& text = QString()) {
    ShapeFacts f;
    f.kind = kind;
    f.rect = rect;
    f.text = text;
    return f;
}

// Notes default to empty, which the comparison reads as no notes: the "missing and changed" row
// gives a source slide notes and its result slide none, and expects "the notes are missing".
SlideFacts slide(QList<ShapeFacts> shapes, const QString& notes = QString()) {
    return SlideFacts{std::move(shapes), notes};
}

// Everything that was read of a deck, a line for each shape and for the notes of each slide.
QStringList factLines(const DeckFacts& deck) {
    // Turns the facts into text lines so that two reads can be compared with QCOMPARE, which then
    // prints the first line that differs.
    QStringList lines;
    // Slides are numbered from 1 in each line, so a failing comparison names the slide as it is
    // counted in the deck.
    for (qsizetype s = 0; s < deck.size(); ++s) {
        // Kind and fill are written as their enum numbers; both sides go through the same enums,
        // so equal lines mean equal facts.
        for (const ShapeFacts& f : deck[s].shapes)
            lines << u"slide %1: kind %2 fill %3 at %4,%5 %6x%7: %8"_s.arg(s + 1)
                         .arg(int(f.kind))
                         .arg(int(f.fill))
                         .arg(f.rect.x())
                         .arg(f.rect.y())
                         .arg(f.rect.width())
                         .arg(f.rect.height())
                         .arg(f.text);
        // The notes line is added even when the notes are empty, so a slide without shapes still
        // gives a line and a missing slide shows up as a difference.
        lines << u"slide %1 notes: %2"_s.arg(s + 1).arg(deck[s].notes);
    }
    return lines;
}

} // namespace

// Registering DeckFacts lets whole decks be put in QTest data columns for the comparison rows.
Q_DECLARE_METATYPE(orv::DeckFacts)

class TestVerify : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QMap<QString, QString> m_decks; // name -> .pptx

private slots:
    // Builds the three source decks once, with an engine whose pool lives only for this function;
    // later tests find the files in m_decks by key.
    void initTestCase() {
        QVERIFY(m_dir.isValid());
        EnginePool pool(testEngineOptions());
        const std::shared_ptr<Engine> engine = pool.start();
        const QString decks = makeFolder(m_dir, u"decks"_s);
        m_decks[u"fills"_s] = decks + u"/fills.pptx"_s;
        mkdeck::buildDeck(*engine, lossyFillsDeckDescription(), m_decks[u"fills"_s]);
        m_decks[u"plain"_s] = decks + u"/plain.pptx"_s;
        mkdeck::buildDeck(*engine, keptContentDeckDescription(), m_decks[u"plain"_s]);
        // This key is also a data tag of the test comparing the two ways of opening, whose rows
        // are made from the keys of m_decks.
        m_decks[u"title, bullets, picture, table"_s] = decks + u"/deck.pptx"_s;
        mkdeck::buildDeck(*engine, fixtureDeckDescription(), decks + u"/deck.pptx"_s);
    }

    // Passes only if no engine process started by this test process is still running after all
    // tests.
    void cleanupTestCase() {
        QCOMPARE(engineProcessesOf(QCoreApplication::applicationPid()), QList<qint64>());
    }

    // Only the "fills" deck has content the conversion loses, so it is the one row with losses;
    // converted without verifying, the same deck reports none.
    void conversionNamesWhatWasLost_data() {
        QTest::addColumn<QString>("deck");
        QTest::addColumn<bool>("verify");
        QTest::addColumn<QStringList>("losses");
        QTest::newRow("pattern and picture fills")
            << u"fills"_s << true
            << QStringList{u"slide 1: the text of 1 shape became part of a picture"_s,
                           u"slide 2: a picture fill was replaced by a solid colour"_s};
        QTest::newRow("text, tables, notes with a field, groups, pictures, charts")
            << u"plain"_s << true << QStringList();
        QTest::newRow("not asked to verify") << u"fills"_s << false << QStringList();
    }
    void conversionNamesWhatWasLost() {
        QFETCH(QString, deck);
        QFETCH(bool, verify);
        QFETCH(QStringList, losses);
        // Each row writes into its own folder named after its data tag, so the expected output
        // path below is built from the deck key alone.
        const QString out =
            makeFolder(m_dir, u"out/"_s + QString::fromLatin1(QTest::currentDataTag()));
        EngineAutomation automation(testEngineOptions());
        ScriptedInteraction ui;
        // The last argument is the row's verify flag; the comparison runs only when it is true.
        const FixedOutputOptions options(true, false, out, verify);

        const FileOutcome outcome = convertFile(automation, ui, nullptr, options, m_decks[deck]);

        QVERIFY2(outcome.converted(), qPrintable(outcome.reason()));
        // Losses are returned in outcome.losses, not shown: no message box may appear even for the
        // "fills" row.
        QCOMPARE(ui.messages(), QStringList());
        QCOMPARE(outcome.losses, losses);
        // The result takes the key as its base name with .ppt, e.g. the "fills" row expects
        // fills.ppt directly inside its own output folder.
        QCOMPARE(outcome.output, out + u'/' + deck + u".ppt"_s);
        QVERIFY(isPowerPoint97(outcome.output));
    }

    // Opening a deck as a document model alone, without a frame and view, saves what the open
    // through the desktop saves: read back, the two results have the same slides, and on them
    // the same shapes where they were, with the same texts (fields included), fills, pictures
    // and charts. (Their bytes differ as two saves by the same way differ.)
    void modelAloneSavesWhatTheFramedOpenSaves_data() {
        // One row for each built deck, tagged with its key.
        QTest::addColumn<QString>("deck");
        for (const QString& deck : m_decks.keys())
            QTest::newRow(qPrintable(deck)) << deck;
    }
    void modelAloneSavesWhatTheFramedOpenSaves() {
        QFETCH(QString, deck);
        // The folder is named by a hash of the key, not the key itself, which for one deck holds
        // commas and spaces.
        const QString out = makeFolder(m_dir, u"ways/"_s + QString::number(qHash(deck)));
        EngineOptions framedOptions = testEngineOptions();
        framedOptions.framedOpen = true;
        // The two pools differ only in framedOpen; both engines run at the same time, index 0 for
        // the model-alone way and index 1 for the framed way.
        EnginePool modelPool(testEngineOptions());
        EnginePool framedPool(framedOptions);
        const std::shared_ptr<Engine> engines[] = {modelPool.start(), framedPool.start()};
        QStringList read[2];
        for (int way = 0; way < 2; ++way) {
            Engine& engine = *engines[way];
            const QString result = out + (way == 0 ? u"/model.ppt"_s : u"/framed.ppt"_s);
            const LoadedPresentation source = openPresentation(engine, m_decks[deck]);
            // The way it was opened: a model alone has no controller of a view.
            const bool viewed = engine.call(std::chrono::seconds(20), u"view"_s, [&] {
                return css::uno::Reference<css::frame::XModel>(source.document,
                                                               css::uno::UNO_QUERY_THROW)
                    ->getCurrentController()
                    .is();
            });
            // Only the framed way may have a current controller; without this check the two pools
            // could open the same way and the final comparison would prove nothing.
            QCOMPARE(viewed, way == 1);
            savePresentation(engine, source, result);
            closeDocument(engine, source.document);
            QVERIFY(isPowerPoint97(result));
            // Both results are read back the same way.
            const LoadedPresentation saved = openPresentation(*engines[1], result);
            read[way] =
                factLines(readDeckFacts(*engines[1], saved.document, u"read"_s, FieldTexts::Kept));
            closeDocument(*engines[1], saved.document);
        }
        // An empty read would make the comparison pass for nothing; factLines gives at least a
        // notes line per slide, so this requires the model result to have slides.
        QVERIFY(!read[0].isEmpty());
        QCOMPARE(read[0], read[1]);
    }

    // A result the engine cannot open again did not convert; an engine that stops while it
    // compares leaves a converted file whose check is incomplete.
    void troubleDuringTheCheck_data() {
        QTest::addColumn<bool>("damageResult");
        // Each row names either the failure the conversion must report or the single loss it must
        // list.
        QTest::addColumn<QString>("told"); // the failure, or the one loss
        QTest::newRow("result damaged")
            << true
            << u"The result cannot be opened again: Cannot open %1: the file is damaged or not a "
               u"presentation in a format the engine can read"_s;
        QTest::newRow("engine stops while comparing")
            << false
            << u"the check could not be completed (Cannot verify %1: the engine is not "
               u"running)"_s;
    }
    void troubleDuringTheCheck() {
        QFETCH(bool, damageResult);
        QFETCH(QString, told);
        const QString out =
            makeFolder(m_dir, u"trouble/"_s + QString::fromLatin1(QTest::currentDataTag()));
        const QString result = out + u"/plain.ppt"_s;
        // The expected text holds the result's path, put into its %1 here.
        told = told.arg(result);
        EngineOptions engineOptions = testEngineOptions();
        // The hook runs before each engine call and gets the call's name, which for these two
        // calls is the start of the message they fail with, so the reopen and the compare can be
        // told apart.
        engineOptions.beforeCall = [result, damageResult](Engine& engine, const QString& call) {
            // The engine opens its copy of the result, made just before.
            if (damageResult && call == u"Cannot open "_s + result) {
                // Every plain.ppt below the engine's work folder is overwritten with bytes that
                // are not a presentation, so reopening the copy fails.
                QDirIterator copies(engine.workFolder(), {u"plain.ppt"_s}, QDir::Files,
                                    QDirIterator::Subdirectories);
                while (copies.hasNext())
                    writeFile(copies.next(), QByteArray("\xD0\xCF\x11\xE0 not a presentation"));
            }
            // Killing the engine just before the compare makes that call fail with the engine not
            // running.
            if (!damageResult && call == u"Cannot verify "_s + result)
                engine.kill();
        };
        EngineAutomation automation(engineOptions);
        ScriptedInteraction ui;
        const FixedOutputOptions options(true, false, out, true);

        const FileOutcome outcome =
            convertFile(automation, ui, nullptr, options, m_decks[u"plain"_s]);

        if (damageResult) {
            // A result that cannot be reopened counts as not converted: one failure at the
            // conversion's location, one message box naming that location, and no losses.
            QVERIFY(!outcome.converted());
            QCOMPARE(outcome.failures.size(), 1);
            QCOMPARE(outcome.failures.first().line, 127);
            QCOMPARE(outcome.reason(), told);
            QCOMPARE(ui.messages().size(), 1);
            QVERIFY(ui.messages().first().contains(convertFileLocation() + u"at line 127"_s));
            QVERIFY(outcome.losses.isEmpty());
        } else {
            // An engine lost during the comparison still leaves a converted file, whose only loss
            // is the incomplete check.
            QVERIFY2(outcome.converted(), qPrintable(outcome.reason()));
            QCOMPARE(outcome.losses, QStringList{told});
            QVERIFY(isPowerPoint97(result));
        }
    }

    void comparisonNamesEachDifference_data() {
        QTest::addColumn<DeckFacts>("source");
        QTest::addColumn<DeckFacts>("result");
        QTest::addColumn<QStringList>("losses");
        using K = ShapeFacts::Kind;
        using F = ShapeFacts::Fill;
        // Two outlines of equal size at the same height, b lying 6000 to the right of a.
        const QRect a(1000, 1000, 5000, 3000), b(7000, 1000, 5000, 3000);
        // The .ppt format moves outlines by a few hundredths of a millimetre.
        const QRect aMoved = a.translated(3, -2);
        // Shapes come in a different order on each side, so matching goes by kind, text and place
        // rather than list position; a move of 3 and -2 still counts as the same place.
        QTest::newRow("same but for small moves, fields and notes")
            << DeckFacts{slide({shape(u"Hello"_s, a), item(K::Picture, b), item(K::Chart, b),
                                item(K::Table, a, u"x y"_s)},
                               u"Words"_s)}
            << DeckFacts{slide({item(K::Picture, b), shape(u"Hello"_s, aMoved),
                                item(K::Table, aMoved, u"x y"_s), item(K::Chart, b)},
                               u"Words"_s)}
            << QStringList();
        // The picture spans the union of a and b widened by 20 each way, from 980,980 to
        // 12020,4020; both text shapes lie inside it, so both texts are counted as drawn into it.
        QTest::newRow("a group of two drawn into one picture")
            << DeckFacts{slide({shape(u"One"_s, a), shape(u"Two"_s, b)})}
            << DeckFacts{slide({item(K::Picture, a.united(b).adjusted(-20, -20, 20, 20))})}
            << QStringList{u"slide 1: the text of 2 shapes became part of a picture"_s};
        // Slide 1 matches and gives no line; on slide 2 "Old" and "New" at nearly the same place
        // count as one changed text, the two texts at b, the picture and the chart have no
        // counterpart and are counted by kind, and the notes are gone.
        QTest::newRow("missing and changed")
            << DeckFacts{slide({shape(u"Kept"_s, a)}),
                         slide({shape(u"Old"_s, a), shape(u"Gone"_s, b), shape(u"Gone too"_s, b),
                                item(K::Picture, b), item(K::Chart, a)},
                               u"Say this"_s)}
            << DeckFacts{slide({shape(u"Kept"_s, a)}), slide({shape(u"New"_s, aMoved)})}
            << QStringList{u"slide 2: the text of 1 shape changed"_s,
                           u"slide 2: 2 text boxes missing"_s, u"slide 2: 1 picture missing"_s,
                           u"slide 2: 1 chart missing"_s, u"slide 2: the notes are missing"_s};
        // Fills are compared shape by shape: a gradient that became no fill is removed, and both
        // picture fills that became solid, one with text and one without, are counted together.
        QTest::newRow("fills replaced or removed")
            << DeckFacts{slide({shape(u"G"_s, a, F::Gradient), shape(u"P"_s, b, F::Picture),
                                shape(u""_s, b.translated(0, 4000), F::Picture)})}
            << DeckFacts{slide({shape(u"G"_s, a, F::None), shape(u"P"_s, b, F::Solid),
                                shape(u""_s, b.translated(0, 4000), F::Solid)})}
            << QStringList{u"slide 1: a gradient fill was removed"_s,
                           u"slide 1: 2 picture fills were replaced by a solid colour"_s};
        // A differing slide count is reported first; then the slides both decks have are compared,
        // where the chart at a became a picture at the moved a.
        QTest::newRow("a chart became a picture, a slide is missing")
            << DeckFacts{slide({item(K::Chart, a)}), slide({})}
            << DeckFacts{slide({item(K::Picture, aMoved)})}
            << QStringList{u"the result has 1 slide instead of 2"_s,
                           u"slide 1: 1 chart became a picture"_s};
    }
    void comparisonNamesEachDifference() {
        QFETCH(DeckFacts, source);
        QFETCH(DeckFacts, result);
        QFETCH(QStringList, losses);
        // describeLosses works on facts alone, so these differences, which a real conversion
        // cannot be made to produce, are checked without an engine.
        QCOMPARE(describeLosses(source, result), losses);
    }
};

QTEST_GUILESS_MAIN(TestVerify)
#include "tst_verify.moc"
