// "Start Converting" and the one-file converter over the automation double: the paths the real
// engine cannot be made to take on cue (no engine at all, another application running).
#include "base/ErrorReport.h"
#include "convert/Converter.h"
#include "convert/OutcomeText.h"
#include "filelist/FileList.h"
#include "support/WindowFixture.h"
#include "window/MainWindow.h"

#include <QIcon>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace orv;
using namespace orv::test;
using namespace Qt::StringLiterals;

namespace {

// Start of the error text shown when the engine cannot be created. engineThatCannotStart reads the
// number that follows "at line ".
const QString kConvert = u"in Quarnet2021/08/31.PowerPoint1.DoItByFile "_s;

// Fixture whose desktop is a temporary folder. The tests expect converted files to be saved there,
// under out(), when no other folder is chosen.
struct Converting : WindowFixture {
    QTemporaryDir dir;
    QString out() const { return dir.path(); }

    // Loads the window, adds the entries, then clears the shown messages and recorded automation
    // calls, so each check sees only the run. Returns false if the window fails to load.
    bool start(const QStringList& sources) {
        platform.desktop = dir.path();
        if (!load())
            return false;
        for (const QString& s : sources)
            form->fileList().add(s);
        ui.clear();
        automation.clearCalls();
        return true;
    }
    void press() { convert(); }
};

} // namespace

class TestBatchRun : public QObject {
    Q_OBJECT
private slots:
    // Option1 saves into the folder typed in Text1, and Option2 saves beside the source. In the
    // "beside" rows the folder text is ignored.
    void outputPaths_data() {
        QTest::addColumn<QString>("source");
        QTest::addColumn<bool>("saveToFolder");
        QTest::addColumn<QString>("outputFolder");
        QTest::addColumn<QString>("expected");
        QTest::newRow("beside") << u"/srv/Decks/Q3.pptx"_s << false << u"/out"_s
                                << u"/srv/Decks/Q3.ppt"_s;
        QTest::newRow("folder with separator")
            << u"/srv/Decks/Q3.pptx"_s << true << u"/out/"_s << u"/out/Q3.ppt"_s;
        QTest::newRow("folder without separator")
            << u"/srv/Decks/Q3.pptx"_s << true << u"/out"_s << u"/out/Q3.ppt"_s;
        QTest::newRow("two dots") << u"/srv/Decks/Q3.final.pptx"_s << true << u"/out"_s
                                  << u"/out/Q3.final.ppt"_s;
        // Only the file name's extension is replaced. A name without one gets ".ppt" appended, and
        // the dot in "Decks.2021" is left alone.
        QTest::newRow("no extension, dot in folder")
            << u"/srv/Decks.2021/Deck"_s << false << QString() << u"/srv/Decks.2021/Deck.ppt"_s;
        QTest::newRow("upper-case extension")
            << u"/srv/Decks/Q3.PPTX"_s << false << QString() << u"/srv/Decks/Q3.ppt"_s;
        // One pass over the joined path: the three separators before the name become two.
        QTest::newRow("doubled separators in the folder")
            << u"/srv/Decks/Q3.pptx"_s << true << u"//mnt//out//"_s << u"/mnt/out//Q3.ppt"_s;
    }
    // Calls convertFile directly on one source, with the double told not to write files. The
    // resulting path must also be the one passed to SaveAs.
    void outputPaths() {
        QFETCH(QString, source);
        QFETCH(bool, saveToFolder);
        QFETCH(QString, outputFolder);
        QFETCH(QString, expected);
        Converting c;
        QVERIFY(c.start({source}));
        c.automation.setWritesFiles(false);
        c.control<QLineEdit>("Text1")->setText(outputFolder);
        if (saveToFolder)
            QTest::mouseClick(c.control<QRadioButton>("Option1"), Qt::LeftButton);
        else
            QTest::mouseClick(c.control<QRadioButton>("Option2"), Qt::LeftButton);
        const FileOutcome outcome = convertFile(c.automation, c.ui, nullptr, *c.form, source);
        QVERIFY(outcome.converted());
        QCOMPARE(outcome.output, expected);
        QVERIFY(c.automation.calls().contains(u"SaveAs "_s + expected));
    }

    // Each file goes through its own full sequence, from CreateObject to Quit, in list order.
    // After the run no engine is left running, only "Done." is shown, and the window accepts
    // another press.
    void convertsInOrderThroughTheWholeSequence() {
        Converting c;
        const QStringList sources{u"/srv/a.pptx"_s, u"/srv/b.pptx"_s};
        QVERIFY(c.start(sources));
        c.press();
        const QString progId = u"PowerPoint.Application"_s;
        QStringList expected;
        for (const QString& s : sources)
            expected << u"CreateObject "_s + progId << u"GetObject "_s + progId << u"Visible True"_s
                     << u"Presentations"_s << u"Open "_s + s
                     << u"SaveAs "_s + c.out() + u"/"_s + QFileInfo(s).completeBaseName() +
                            u".ppt"_s
                     << u"Quit"_s;
        // The guard's lookup comes first.
        QCOMPARE(c.automation.calls(), QStringList{u"GetObject "_s + progId} + expected);
        QCOMPARE(c.ui.messages(), QStringList{u"Done."_s});
        QCOMPARE(c.automation.running(), 0);
        QVERIFY(!c.form->isConverting());
    }

    // With no engine, every file still produces error messages and the run still ends with
    // "Done.". The first message explains that the engine cannot start.
    void engineThatCannotStart() {
        Converting c;
        QVERIFY(c.start({u"/srv/a.pptx"_s, u"/srv/b.pptx"_s}));
        c.automation.setCannotStart(true);
        c.press();
        QList<int> lines;
        for (const Shown& s : c.ui.ofKind(Shown::Kind::Message)) {
            if (s.caption != u"Application Error"_s)
                continue;
            QVERIFY2(s.text.contains(kConvert + u"at line "_s), qPrintable(s.text));
            // The number between "at line " and the next '\r'.
            lines << s.text.section(u"at line "_s, 1).section(u'\r', 0, 0).toInt();
        }
        // Each of the two sources produces the same six errors in the same order, so the expected
        // list is perFile twice.
        const QList<int> perFile{100, 102, 104, 106, 126, 128};
        QCOMPARE(lines, perFile + perFile);
        QCOMPARE(c.ui.messages().last(), u"Done."_s);
        QVERIFY(c.ui.messages().first().startsWith(u"Cannot start the LibreOffice engine"_s));
    }

    // Only the exact name "Microsoft PowerPoint" triggers the question. A different name, or the
    // same name in another case, converts without asking.
    void guard_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("answer"); // -1: no question expected
        QTest::addColumn<bool>("converts");
        QTest::newRow("yes") << u"Microsoft PowerPoint"_s << int(MsgAnswer::Yes) << true;
        QTest::newRow("no") << u"Microsoft PowerPoint"_s << int(MsgAnswer::No) << false;
        QTest::newRow("another name") << u"LibreOffice Impress"_s << -1 << true;
        QTest::newRow("case differs") << u"microsoft powerpoint"_s << -1 << true;
    }
    void guard() {
        QFETCH(QString, name);
        QFETCH(int, answer);
        QFETCH(bool, converts);
        Converting c;
        QVERIFY(c.start({u"/srv/a.pptx"_s}));
        c.automation.setName(name);
        c.automation.setAlreadyRunning(true);
        if (answer >= 0)
            c.ui.answers.enqueue(MsgAnswer(answer));
        c.press();
        QStringList expected;
        if (answer >= 0)
            expected << u"Another Orvalis conversion may be running. It is recommended that "
                        "you let it finish first.\rClose its Orvalis window or stop "
                        "orvalis-convert with Ctrl+C if necessary.\r\n\r\nWould you like to "
                        "proceed anyway?"_s;
        if (converts)
            expected << u"Done."_s;
        QCOMPARE(c.ui.messages(), expected);
        if (answer >= 0) {
            // shown[0] is the question, because start() cleared ui.
            QCOMPARE(c.ui.shown[0].buttons, MsgButtons::YesNo);
            QCOMPARE(c.ui.shown[0].icon, MsgIcon::None);
            QCOMPARE(c.ui.shown[0].caption, u"Orvalis"_s);
        }
        QCOMPARE(c.automation.calls().contains(u"Open /srv/a.pptx"_s), converts);
        // Refused or not, a later press works.
        QVERIFY(!c.form->isConverting());
        c.ui.clear();
        c.automation.setAlreadyRunning(false);
        c.press();
        QCOMPARE(c.ui.messages(), QStringList{u"Done."_s});
    }

    // "<out>" is replaced with the temporary folder. An empty list is refused in both modes. The
    // folder is checked only when saving into it, so in beside mode a bogus folder still converts.
    // "<out>/file" names a file, not a folder.
    void refusals_data() {
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<bool>("saveBeside");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("message");
        QTest::newRow("empty list") << QStringList() << false << u"<out>"_s << u"No files added."_s;
        QTest::newRow("empty list, beside")
            << QStringList() << true << u"/nowhere"_s << u"No files added."_s;
        QTest::newRow("missing folder")
            << QStringList{u"/srv/a.pptx"_s} << false << u"/nowhere/at/all"_s
            << u"Folder does not exist. Please select another folder."_s;
        QTest::newRow("empty folder text")
            << QStringList{u"/srv/a.pptx"_s} << false << QString()
            << u"Folder does not exist. Please select another folder."_s;
        QTest::newRow("folder text names a file")
            << QStringList{u"/srv/a.pptx"_s} << false << u"<out>/file"_s
            << u"Folder does not exist. Please select another folder."_s;
        QTest::newRow("bogus folder, beside")
            << QStringList{u"/srv/a.pptx"_s} << true << u"/nowhere/at/all"_s << u"Done."_s;
    }
    void refusals() {
        QFETCH(QStringList, entries);
        QFETCH(bool, saveBeside);
        QFETCH(QString, folder);
        QFETCH(QString, message);
        Converting c;
        QVERIFY(c.start(entries));
        // The file that the "folder text names a file" row points Text1 at.
        QVERIFY(writeFile(c.out() + u"/file"_s));
        c.control<QLineEdit>("Text1")->setText(QString(folder).replace(u"<out>"_s, c.out()));
        if (saveBeside)
            QTest::mouseClick(c.control<QRadioButton>("Option2"), Qt::LeftButton);
        c.press();
        QCOMPARE(c.ui.messages(), QStringList{message});
        QCOMPARE(c.ui.shown[0].caption, u"Orvalis"_s);
        QCOMPARE(c.ui.shown[0].icon, MsgIcon::None);
        // The guard is only consulted when there is work and a place for it.
        QCOMPARE(c.automation.calls().isEmpty(), message != u"Done."_s);
        QVERIFY(!c.form->isConverting());
    }

    void entriesRemovedDuringTheRunArePassedOver() {
        Converting c;
        QVERIFY(c.start({u"/srv/a.pptx"_s, u"/srv/b.pptx"_s, u"/srv/c.pptx"_s}));
        // The window's pointer is set back to the default by another command, so the list may
        // be cleared while the run yields.
        bool cleared = false;
        // The single shot fires the first time the run yields to the event loop. The list is then
        // cleared by PushButton1, so only the first entry is ever opened.
        QTimer::singleShot(0, [&] {
            c.form->setMousePointer(0);
            QTest::mouseClick(c.control<QPushButton>("PushButton1"), Qt::LeftButton);
            cleared = c.form->fileList().count() == 0;
        });
        c.press();
        QVERIFY(cleared);
        QCOMPARE(c.automation.calls().filter(u"Open "_s), QStringList{u"Open /srv/a.pptx"_s});
        QCOMPARE(c.ui.messages(), QStringList{u"Done."_s});
    }

    void closingTheWindowStopsTheRun() {
        Converting c;
        QVERIFY(c.start({u"/srv/a.pptx"_s, u"/srv/b.pptx"_s}));
        c.automation.clearCalls();
        // The close is delivered at the run's first yield, before any file is opened. Nothing is
        // shown and no engine is left running.
        QTimer::singleShot(0, [&] { c.form->close(); });
        c.press();
        QVERIFY(c.form->unloaded());
        QVERIFY(c.automation.calls().filter(u"Open "_s).isEmpty());
        QCOMPARE(c.ui.messages(), QStringList());
        QCOMPARE(c.automation.running(), 0);
    }

    // Two sources named x.pptx land in the same folder, so the second is saved as "x (2).ppt". The
    // save of y.ppt is made to fail. The result column exists only after a run: one column before,
    // two after.
    void eachEntryShowsItsResult() {
        Converting c;
        const QStringList sources{u"/srv/a/x.pptx"_s, u"/srv/b/x.pptx"_s, u"/srv/c/y.pptx"_s};
        QVERIFY(c.start(sources));
        const QString saved = c.out() + u"/y.ppt"_s;
        c.automation.failSave(
            saved, RunError(err::AutomationError, u"Cannot save "_s + saved + u": disk full"_s));
        FileList& list = c.form->fileList();
        QCOMPARE(list.columnCount(), 1);
        c.press();
        QCOMPARE(list.columnCount(), 2);
        auto cell = [&](int row, int role) {
            return list.data(list.index(row, 1), role).toString();
        };
        // A word to read at a glance; the whole text one hover away and for screen readers.
        QCOMPARE(cell(0, Qt::DisplayRole), u"Converted"_s);
        QCOMPARE(cell(0, Qt::AccessibleTextRole), u"Converted to "_s + c.out() + u"/x.ppt"_s);
        QCOMPARE(cell(1, Qt::DisplayRole), u"Renamed"_s);
        QCOMPARE(cell(1, Qt::AccessibleTextRole),
                 u"Converted to "_s + c.out() + u"/x (2).ppt (renamed)"_s);
        QCOMPARE(cell(1, Qt::ToolTipRole),
                 u"Converted to "_s + c.out() +
                     u"/x (2).ppt\nRenamed: an earlier file of this run had the same name."_s);
        QCOMPARE(cell(2, Qt::DisplayRole), u"Failed"_s);
        QCOMPARE(cell(2, Qt::AccessibleTextRole),
                 u"Failed: Cannot save "_s + saved + u": disk full"_s);
        for (int row : {0, 1, 2})
            QVERIFY(!list.data(list.index(row, 1), Qt::DecorationRole).value<QIcon>().isNull());
        QCOMPARE(cell(2, Qt::ToolTipRole), u"Failed: Cannot save "_s + saved +
                                               u": disk full\nLine 126: Cannot save "_s + saved +
                                               u": disk full"_s);
        // The first column keeps the entries' texts.
        QCOMPARE(list.entries(), sources);
        // The entry column gains no tooltip from the run.
        QCOMPARE(list.data(list.index(0, 0), Qt::ToolTipRole), QVariant());
    }

    // Any loss makes the kind Lossy, even when the file was also renamed. The short text gains "
    // (renamed)", and the details list each loss after "- ", followed by the rename note.
    void losses_data() {
        QTest::addColumn<QStringList>("losses");
        QTest::addColumn<bool>("renamed");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("details");
        QTest::addColumn<int>("kind");
        QTest::newRow("none") << QStringList() << false << u"Converted to /o/x.ppt"_s
                              << u"Converted to /o/x.ppt"_s << int(ResultKind::Converted);
        QTest::newRow("renamed") << QStringList() << true << u"Converted to /o/x.ppt (renamed)"_s
                                 << u"Converted to /o/x.ppt\nRenamed: an earlier file of this "
                                    "run had the same name."_s
                                 << int(ResultKind::Renamed);
        QTest::newRow("two") << QStringList{u"slide 2: a chart"_s, u"slide 5: a video"_s} << false
                             << u"Converted with losses to /o/x.ppt"_s
                             << u"Converted with losses to /o/x.ppt\n- slide 2: a chart\n- slide "
                                "5: a video"_s
                             << int(ResultKind::Lossy);
        QTest::newRow("and renamed")
            << QStringList{u"slide 1: a font"_s} << true
            << u"Converted with losses to /o/x.ppt (renamed)"_s
            << u"Converted with losses to /o/x.ppt\n- slide 1: a font\nRenamed: an earlier file "
               "of this run had the same name."_s
            << int(ResultKind::Lossy);
    }
    // Builds an outcome by hand with an output and no error, and checks the entry's text, details
    // and kind without any window or engine.
    void losses() {
        QFETCH(QStringList, losses);
        QFETCH(bool, renamed);
        QFETCH(QString, text);
        QFETCH(QString, details);
        FileOutcome outcome;
        outcome.source = u"/s/x.pptx"_s;
        outcome.output = u"/o/x.ppt"_s;
        outcome.renamed = renamed;
        outcome.losses = losses;
        const EntryResult r = entryResultOf(outcome);
        QCOMPARE(r.text, text);
        QCOMPARE(r.details, details);
        QFETCH(int, kind);
        QCOMPARE(int(r.kind), kind);
        QVERIFY(!r.failed());
    }
};

// QTEST_MAIN creates a QApplication, which the MainWindow's widgets need.
QTEST_MAIN(TestBatchRun)
#include "tst_batchrun.moc"
