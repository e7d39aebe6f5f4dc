/*
 * Tests the main window through WindowFixture, which builds the real window over scripted dialogs,
 * a fake platform and fake automation, with a temporary settings store. The tests cover the
 * designed layout in twips and how it stretches, fonts and tab order, and the mouse-pointer rule
 * when hovering. They also cover pointer images, the save options and output folder as stored
 * settings, the folder picker, the help text and the progress bar text. Finally, closing the
 * window must end the event loop and stop a folder walk within a couple of turns.
 */
#include "base/AppInfo.h"
#include "base/ErrorReport.h"
#include "base/Settings.h"
#include "filelist/FileList.h"
#include "filelist/ListView.h"
#include "support/TurnCounter.h"
#include "support/WindowFixture.h"
#include "window/ProgressBar.h"

#include <QApplication>
#include <QDir>
#include <QDropEvent>
#include <QFontInfo>
#include <QGroupBox>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>

using namespace orv;
using namespace Qt::StringLiterals;
using test::Shown;
using test::WindowFixture;

namespace {

// Passed to readSetting as the fallback, so a test can tell a key never written from one holding
// an empty text, as typedFolderIsStoredAndRestored and browseCancelledChangesNothing do.
const QString kMissing = u"<missing>"_s;

QString stored(const char* key) {
    return readSetting(QLatin1String(key), kMissing);
}

// A point of the window, in its own coordinates, over the named control (or, for the frames
// and the window, over a bare part of it).
QPoint pointOver(MainWindow& form, const QString& target) {
    // For the window itself, a point 3 pixels in from its top-left corner.
    if (target == QLatin1String("Form1"))
        return QPoint(3, 3);
    if (target == QLatin1String("ListView1")) {
        // The list's rows live in its viewport, so the centre is taken from the viewport and
        // mapped into window coordinates.
        QWidget* vp = form.listView()->viewport();
        return vp->mapTo(&form, vp->rect().center());
    }
    auto* w = form.findChild<QWidget*>(target);
    Q_ASSERT(w);
    // The frames are aimed 4 pixels in from their bottom-right corner, so the point lies on the
    // frame itself rather than on a control inside it.
    if (target == QLatin1String("Frame5") || target == QLatin1String("Frame1"))
        return w->mapTo(&form, QPoint(w->width() - 4, w->height() - 4));
    return w->mapTo(&form, w->rect().center());
}

} // namespace

class TestMainWindow : public QObject {
    Q_OBJECT
private slots:
    // init runs before every test, so each one starts with the same application title, whatever an
    // earlier test set.
    void init() { setAppTitle(kDisplayName); }

    void layoutInTwips() {
        WindowFixture f;
        MainWindow& form = f.build();
        // 15 twips to a pixel at 96 dpi, scaled with the screen's logical dpi.
        QCOMPARE(form.twips(1440), form.logicalDpiY());
        // box converts a designed rectangle field by field from twips to pixels; at 96 dpi,
        // box(120, 120, 7800, 405) is QRect(8, 8, 520, 27).
        const auto box = [&](int l, int t, int w, int h) {
            return QRect(form.twips(l), form.twips(t), form.twips(w), form.twips(h));
        };
        QCOMPARE(form.size(), QSize(form.twips(8040), form.twips(7230)));
        QCOMPARE(f.control<QPushButton>("PushButton4")->geometry(), box(120, 120, 7800, 405));
        QCOMPARE(form.listView()->geometry(), box(120, 630, 7800, 2535));
        QCOMPARE(f.control<QPushButton>("PushButton6")->geometry(), box(4080, 3250, 3840, 405));
        QCOMPARE(f.control<QPushButton>("PushButton2")->geometry(), box(4080, 3760, 3840, 405));
        QCOMPARE(f.control<QGroupBox>("Frame5")->geometry(), box(120, 4230, 7800, 1815));
        QCOMPARE(f.control<QRadioButton>("Option2")->geometry(), box(240, 1410, 3615, 255));
        QCOMPARE(f.control<QFrame>("Frame1")->geometry(), box(480, 510, 6840, 810));
        QCOMPARE(f.control<QLineEdit>("Text1")->geometry(), box(240, 300, 5670, 345));
        QCOMPARE(f.control<QPushButton>("PushButton5")->geometry(), box(6000, 300, 600, 345));
        QCOMPARE(form.progressBar()->geometry(), box(120, 6700, 7800, 405));
        // Only at 96 dpi is the exact pixel rectangle written out: 120/15 = 8, 6180/15 = 412,
        // 7800/15 = 520 and 405/15 = 27.
        if (form.logicalDpiY() == 96)
            QCOMPARE(f.control<QPushButton>("PushButton7")->geometry(), QRect(8, 412, 520, 27));

        QCOMPARE(f.control<QGroupBox>("Frame5")->title(), u"Save Option"_s);
        QCOMPARE(f.control<QPushButton>("PushButton6")->text(),
                 u"Add All PPTX File(s) In Folder"_s);
        QCOMPARE(form.progressBar()->text(), u"Progress Bar"_s);
        QCOMPARE(form.progressBar()->value(), 0);
        QCOMPARE(form.listView()->toolTip(),
                 u"Drag and drop files here. Double-click item to remove it. Move | line to right "
                 "and out of window to reveal full names."_s);
        // With an empty store, build leaves Option1 on and Option2 off.
        QVERIFY(f.control<QRadioButton>("Option1")->isChecked());
        QVERIFY(!f.control<QRadioButton>("Option2")->isChecked());
    }

    // Made larger, the window gives the room to the list: it grows both ways, the controls
    // below it move down, and the rows of controls widen. It cannot be made smaller than
    // designed.
    void enlargedWindowGivesTheRoomToTheList() {
        WindowFixture f;
        QVERIFY(f.show());
        MainWindow& form = *f.form;
        // dx and dy shift a designed box and dw and dh enlarge it, all in pixels on top of the
        // twips conversion.
        const auto box = [&](int l, int t, int w, int h, int dx, int dy, int dw, int dh) {
            return QRect(form.twips(l) + dx, form.twips(t) + dy, form.twips(w) + dw,
                         form.twips(h) + dh);
        };
        QCOMPARE(form.minimumSize(), QSize(form.twips(8040), form.twips(7230)));
        const int fileColumn = form.listView()->columnWidth(0);
        // The window grows 200 pixels wide and 150 high. The list takes all of both, and the
        // controls below it move 150 down. The two side-by-side buttons each take half the width,
        // 100, with the right one also moving 100 right, and PushButton5 moves the full 200 right.
        form.resize(form.size() + QSize(200, 150));
        // The short wait lets the resize reach the layout code before any geometry is read.
        QTest::qWait(20);
        QCOMPARE(f.control<QPushButton>("PushButton4")->geometry(),
                 box(120, 120, 7800, 405, 0, 0, 200, 0));
        QCOMPARE(form.listView()->geometry(), box(120, 630, 7800, 2535, 0, 0, 200, 150));
        QCOMPARE(f.control<QPushButton>("PushButton3")->geometry(),
                 box(120, 3250, 3840, 405, 0, 150, 100, 0));
        QCOMPARE(f.control<QPushButton>("PushButton6")->geometry(),
                 box(4080, 3250, 3840, 405, 100, 150, 100, 0));
        QCOMPARE(f.control<QGroupBox>("Frame5")->geometry(),
                 box(120, 4230, 7800, 1815, 0, 150, 200, 0));
        QCOMPARE(f.control<QLineEdit>("Text1")->geometry(), box(240, 300, 5670, 345, 0, 0, 200, 0));
        QCOMPARE(f.control<QPushButton>("PushButton5")->geometry(),
                 box(6000, 300, 600, 345, 200, 0, 0, 0));
        QCOMPARE(f.control<QPushButton>("PushButton7")->geometry(),
                 box(120, 6180, 7800, 405, 0, 150, 200, 0));
        QCOMPARE(form.progressBar()->geometry(), box(120, 6700, 7800, 405, 0, 150, 200, 0));
        // The file column widens with the list.
        QCOMPARE(form.listView()->columnWidth(0), fileColumn + 200);
        // A request for 10 by 10 is held at the minimum size, and the list and file column return
        // to their designed values.
        form.resize(10, 10);
        QCOMPARE(form.size(), form.minimumSize());
        QCOMPARE(form.listView()->geometry(), box(120, 630, 7800, 2535, 0, 0, 0, 0));
        QCOMPARE(form.listView()->columnWidth(0), fileColumn);
    }

    void fontsArialBold() {
        WindowFixture f;
        MainWindow& form = f.build();
        const QFont list = form.listView()->font();
        QCOMPARE(list.family(), u"Arial"_s);
        QCOMPARE(list.pointSizeF(), 9.0);
        QVERIFY(list.bold());
        const QFont button = f.control<QPushButton>("PushButton3")->font();
        QCOMPARE(button.pointSizeF(), 11.25);
        QVERIFY(button.bold());
        // Arial is served by the metric-compatible Liberation Sans.
        QCOMPARE(QFontInfo(button).family(), u"Liberation Sans"_s);
    }

    void tabOrder() {
        WindowFixture f;
        MainWindow& form = f.build();
        QStringList order;
        // Walks the focus chain once around from the list back to itself, keeping only the widgets
        // that accept Tab focus.
        QWidget* w = form.listView();
        do {
            if (w->focusPolicy() & Qt::TabFocus)
                order << w->objectName();
            w = w->nextInFocusChain();
        } while (w != form.listView());
        order.removeAll(QString()); // the list's own scroll bars and header
        QCOMPARE(order,
                 (QStringList{u"ListView1"_s, u"PushButton3"_s, u"PushButton6"_s, u"PushButton7"_s,
                              u"PushButton1"_s, u"PushButton2"_s, u"PushButton4"_s, u"Text1"_s,
                              u"PushButton5"_s, u"Option2"_s, u"Option1"_s}));
    }

    void hoverRule_data() {
        QTest::addColumn<int>("before");
        QTest::addColumn<QString>("target");
        QTest::addColumn<int>("after");
        for (int i = 1; i <= 7; ++i) {
            const QString b = u"PushButton%1"_s.arg(i);
            // From 0, hovering each of the seven buttons sets 99, while from 11 every button
            // leaves 11 in place.
            QTest::addRow("%s from 0", qPrintable(b)) << 0 << b << 99;
            QTest::addRow("%s keeps the hourglass", qPrintable(b)) << 11 << b << 11;
        }
        // The window, frames, text box and list set 99 back to 0; like the buttons, they leave 11
        // alone.
        for (const char* t : {"Form1", "Frame5", "Frame1", "Text1", "ListView1"}) {
            QTest::addRow("%s from 99", t) << 99 << QString::fromLatin1(t) << 0;
            QTest::addRow("%s keeps the hourglass", t) << 11 << QString::fromLatin1(t) << 11;
        }
    }
    void hoverRule() {
        QFETCH(int, before);
        QFETCH(QString, target);
        QFETCH(int, after);
        WindowFixture f;
        QVERIFY(f.show());
        MainWindow& form = *f.form;
        // Put the pointer somewhere neutral first, where no handler runs.
        QTest::mouseMove(&form, form.progressBar()->geometry().center());
        // The pointer value is set directly, so the move onto the target is the only hover that
        // decides the result.
        form.setMousePointer(before);
        QTest::mouseMove(&form, pointOver(form, target));
        QCOMPARE(form.mousePointer(), after);
        // The value must also be readable as the mousePointer property, not just through the
        // getter.
        QCOMPARE(form.property("mousePointer").toInt(), after);
    }

    void pointerImages_data() {
        QTest::addColumn<bool>("cursorShipped");
        QTest::addColumn<int>("shape");
        // With HAND-M.CUR shipped, 99 shows a bitmap cursor; without it, 99 gives the arrow.
        QTest::newRow("hand") << true << int(Qt::BitmapCursor);
        QTest::newRow("no cursor file: the arrow") << false << int(Qt::ArrowCursor);
    }
    void pointerImages() {
        QFETCH(bool, cursorShipped);
        QFETCH(int, shape);
        WindowFixture f;
        // The file is copied before load, so it is already present when the window starts.
        if (cursorShipped)
            QVERIFY(f.platform.copyShippedFile(u"HAND-M.CUR"_s));
        QVERIFY(f.load());
        MainWindow& form = *f.form;
        form.setMousePointer(99);
        QCOMPARE(form.cursor().shape(), Qt::CursorShape(shape));
        form.setMousePointer(11);
        QCOMPARE(form.cursor().shape(), Qt::WaitCursor);
        form.setMousePointer(1);
        QCOMPARE(form.cursor().shape(), Qt::ArrowCursor);
        form.setMousePointer(0);
        QCOMPARE(form.cursor().shape(), Qt::ArrowCursor);
    }

    void optionClicksStoreAndSwitchTheFolderBox() {
        WindowFixture f;
        QVERIFY(f.load());
        auto* outputFolder = f.control<QLineEdit>("Text1");
        // The folder text is set first, so it can be checked to survive the option switch
        // unchanged.
        outputFolder->setText(u"/srv/out/"_s);

        QTest::mouseClick(f.control<QRadioButton>("Option2"), Qt::LeftButton);
        // Both options are written on each click, as the texts True and False.
        QCOMPARE(stored("Option1"), u"False"_s);
        QCOMPARE(stored("Option2"), u"True"_s);
        QVERIFY(!outputFolder->isEnabled());
        QVERIFY(!f.control<QPushButton>("PushButton5")->isEnabled());
        QCOMPARE(outputFolder->text(), u"/srv/out/"_s);

        QTest::mouseClick(f.control<QRadioButton>("Option1"), Qt::LeftButton);
        QCOMPARE(stored("Option1"), u"True"_s);
        QCOMPARE(stored("Option2"), u"False"_s);
        QVERIFY(outputFolder->isEnabled());
        QVERIFY(f.control<QPushButton>("PushButton5")->isEnabled());

        // A click on the option that is on changes nothing but stores the same states.
        QTest::mouseClick(f.control<QRadioButton>("Option1"), Qt::LeftButton);
        QVERIFY(f.control<QRadioButton>("Option1")->isChecked());
        QCOMPARE(stored("Option1"), u"True"_s);
        // No dialog was shown, whether from load or from any of the clicks.
        QCOMPARE(f.ui.shown.size(), 0);
    }

    void neitherOptionOnUntilOneIsClicked() {
        WindowFixture f;
        // Both are stored as False before load, so the window starts with neither option on; the
        // first click must turn Option1 on and enable the folder frame.
        writeSetting(u"Option1"_s, u"False"_s);
        writeSetting(u"Option2"_s, u"False"_s);
        QVERIFY(f.load());
        QTest::mouseClick(f.control<QRadioButton>("Option1"), Qt::LeftButton);
        QVERIFY(f.control<QRadioButton>("Option1")->isChecked());
        QVERIFY(f.control<QFrame>("Frame1")->isEnabled());
        QCOMPARE(stored("Option1"), u"True"_s);
        QCOMPARE(stored("Option2"), u"False"_s);
    }

    void typedFolderIsStoredAndRestored() {
        WindowFixture f;
        QVERIFY(f.load());
        auto* outputFolder = f.control<QLineEdit>("Text1");
        // Clearing the box stores an empty text at once, a value distinct from kMissing.
        outputFolder->clear();
        QCOMPARE(stored("Text1"), QString());
        // Each keystroke stores the text so far, so after the last key the full text is stored,
        // and the Backspace stores the shorter one.
        QTest::keyClicks(outputFolder, u"/srv/deckz"_s);
        QCOMPARE(stored("Text1"), u"/srv/deckz"_s);
        QTest::keyClick(outputFolder, Qt::Key_Backspace);
        QCOMPARE(stored("Text1"), u"/srv/deck"_s);

        // The next start shows the last text.
        f.form.reset();
        QVERIFY(f.load());
        QCOMPARE(f.control<QLineEdit>("Text1")->text(), u"/srv/deck"_s);
    }

    void browse_data() {
        QTest::addColumn<QString>("picked");
        QTest::addColumn<QString>("outputFolder");
        QTest::addColumn<QString>("lastFolderDot");
        // The shown folder gets a trailing separator unless it already has one, while
        // LastFolderDot keeps it without one; the root "/" stays as it is in both.
        QTest::newRow("folder") << "/srv/out"
                                << "/srv/out/"
                                << "/srv/out";
        QTest::newRow("root") << "/"
                              << "/"
                              << "/";
        QTest::newRow("picker with a final separator") << "/srv/out/"
                                                       << "/srv/out/"
                                                       << "/srv/out";
    }
    void browse() {
        QFETCH(QString, picked);
        QFETCH(QString, outputFolder);
        QFETCH(QString, lastFolderDot);
        WindowFixture f;
        const QTemporaryDir last;
        writeSetting(u"LastFolderDot"_s, last.path());
        QVERIFY(f.load());
        f.control<QLineEdit>("Text1")->setText(u"/elsewhere/"_s);
        // One answer is queued, so the single picker call returns `picked`.
        f.ui.folders.enqueue(picked);
        QTest::mouseClick(f.control<QPushButton>("PushButton5"), Qt::LeftButton);

        const QList<Shown> pickers = f.ui.ofKind(Shown::Kind::ChooseFolder);
        QCOMPARE(pickers.size(), 1);
        QCOMPARE(pickers[0].caption, u"Please select folder:"_s);
        // It starts in the last folder picked with this button, not in the one shown.
        QCOMPARE(pickers[0].defaultText, last.path());
        QCOMPARE(f.control<QLineEdit>("Text1")->text(), outputFolder);
        QCOMPARE(stored("Text1"), outputFolder);
        QCOMPARE(stored("LastFolderDot"), lastFolderDot);
        QCOMPARE(f.ui.messages().size(), 0);
    }

    void browseCancelledChangesNothing() {
        WindowFixture f;
        QVERIFY(f.load());
        f.control<QLineEdit>("Text1")->setText(u"/srv/out/"_s);
        QTest::mouseClick(f.control<QPushButton>("PushButton5"), Qt::LeftButton);
        QCOMPARE(f.ui.ofKind(Shown::Kind::ChooseFolder).size(), 1);
        // Nothing picked before: the picker opens in the home folder.
        QCOMPARE(f.ui.ofKind(Shown::Kind::ChooseFolder)[0].defaultText, QDir::homePath());
        QCOMPARE(f.control<QLineEdit>("Text1")->text(), u"/srv/out/"_s);
        QCOMPARE(stored("Text1"), u"/srv/out/"_s);
        // A cancelled pick leaves LastFolderDot unwritten, not empty.
        QCOMPARE(stored("LastFolderDot"), kMissing);
        QCOMPARE(f.ui.messages().size(), 0);
    }

    void helpMessage() {
        WindowFixture f;
        QVERIFY(f.load());
        QTest::mouseClick(f.control<QPushButton>("PushButton4"), Qt::LeftButton);
        QCOMPARE(f.ui.shown.size(), 1);
        const Shown& box = f.ui.shown[0];
        QCOMPARE(box.text,
                 u"You must have LibreOffice Impress installed (the Debian package "
                 "libreoffice-impress-nogui or libreoffice-impress). This software opens each "
                 "PPTX file with LibreOffice Impress, in the background with a profile of its "
                 "own, and saves it as PPT, so a PPTX file must open in LibreOffice Impress to be "
                 "converted. Your own LibreOffice and its settings are not touched. To convert "
                 "without this window, run:\r\rorvalis-convert --help\r\r"
                 "Questions? Please contact Team Velmora at https://velmora.example/contact/"_s);
        // The texts speak of this system's engine only.
        for (const char* other : {"PowerPoint installed", "Microsoft", ".exe", "Google"})
            QVERIFY2(!box.text.contains(QLatin1String(other)), other);
        QCOMPARE(box.caption, u"Orvalis"_s);
        QCOMPARE(box.buttons, MsgButtons::Ok);
        QCOMPARE(box.icon, MsgIcon::None);
        // Paragraphs are separated by pairs of \r only, as around the command line, and never by
        // \n.
        QVERIFY(!box.text.contains(QLatin1Char('\n')));
    }

    void addAllButtonRunsTheFolderCommand() {
        WindowFixture f;
        QVERIFY(f.load());
        // The record from load is cleared, so only the dialogs of this click are counted.
        f.ui.clear();
        QTest::mouseClick(f.control<QPushButton>("PushButton6"), Qt::LeftButton);
        // Cancelled at the extension prompt: nothing else happens.
        QCOMPARE(f.ui.shown.size(), 1);
        QCOMPARE(f.ui.shown[0].kind, Shown::Kind::Input);
        QCOMPARE(f.ui.shown[0].defaultText, u"pptx"_s);
        // With the prompt cancelled the pointer is back at 0, so no wait pointer is left behind.
        QCOMPARE(f.form->mousePointer(), 0);
    }

    void progressBarShowsItsTextLiterally() {
        WindowFixture f;
        ProgressBar* bar = f.build().progressBar();
        // The text holds the placeholders QProgressBar would replace (%p, %v, %m, %%); the bar
        // must return it unchanged even after a value is set.
        const QString name = u"Processing: 100%p %v %m %%.pptx"_s;
        bar->setText(name);
        bar->setValue(42);
        QCOMPARE(bar->text(), name);
        QCOMPARE(bar->minimum(), 0);
        QCOMPARE(bar->maximum(), 100);
        QVERIFY(bar->isTextVisible());
    }

    void closingEndsTheProgramAtOnce() {
        WindowFixture f;
        QVERIFY(f.show());
        // The close is queued, so it runs only once exec has started the loop; closing must then
        // end that loop.
        QTimer::singleShot(0, f.form.get(), [&] { f.form->close(); });
        QTimer safety;
        safety.setSingleShot(true);
        // If the loop still runs after 10 s, exit(1) makes the comparison fail instead of leaving
        // the test hanging.
        connect(&safety, &QTimer::timeout, [] { QCoreApplication::exit(1); });
        safety.start(10000);
        // exec returns 0 only when the close itself ended the loop.
        QCOMPARE(QApplication::exec(), 0);
        QVERIFY(f.form->unloaded());
        QVERIFY(!f.form->isVisible());
        QCOMPARE(f.ui.shown.size(), 0);
        // No automation object is still running after the close.
        QCOMPARE(f.automation.running(), 0);
    }

    void closingStopsAFolderWalk_data() {
        QTest::addColumn<bool>("byDrop"); // or by the add-all button
        QTest::newRow("add all in folder") << false;
        QTest::newRow("drop") << true;
    }
    void closingStopsAFolderWalk() {
        QFETCH(bool, byDrop);
        // 400 folders: a whole walk takes well over a thousand turns of the event loop.
        QTemporaryDir tree;
        // 20 times 20 folders, each holding one deck.pptx written with writeFile's default empty
        // content.
        for (int a = 0; a < 20; ++a)
            for (int b = 0; b < 20; ++b)
                QVERIFY(test::writeFile(tree.path() + u"/%1/%2/deck.pptx"_s.arg(a).arg(b)));
        WindowFixture f;
        QVERIFY(f.show());

        // The window is closed at the walk's first turn of the event loop; from then on the
        // turns are counted.
        test::TurnCounter afterClose;
        // closeSoon queues the close for the next turn of the loop, so it fires from inside the
        // walk once the walk lets events run, and the counter starts at that same moment.
        auto closeSoon = [&] {
            QTimer::singleShot(0, f.form.get(), [&] {
                f.form->close();
                afterClose.start();
            });
        };
        if (byDrop) {
            // The drop path sends a drag enter to the viewport before the drop of the folder that
            // starts the walk.
            QMimeData data;
            data.setUrls({QUrl::fromLocalFile(tree.path())});
            QWidget* viewport = f.form->listView()->viewport();
            QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton,
                                  Qt::NoModifier);
            QCoreApplication::sendEvent(viewport, &enter);
            // The close is queued between the enter and the drop, so it fires on the walk's first
            // turn.
            closeSoon();
            QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(viewport, &drop);
        } else {
            // In the button path, the extension prompt gets pptx and the folder picker gets the
            // tree. The close is queued when the picker shows, just before the walk begins.
            f.ui.inputs.enqueue(u"pptx"_s);
            f.ui.folders.enqueue(tree.path());
            f.ui.onShow = [&](const Shown& s) {
                if (s.kind == Shown::Kind::ChooseFolder)
                    closeSoon();
            };
            QTest::mouseClick(f.control<QPushButton>("PushButton6"), Qt::LeftButton);
        }
        // Either path returns here only once the walk has ended or stopped; counting stops so the
        // counter posts no further events.
        afterClose.counting = false;

        QVERIFY(f.form->unloaded());
        // At most 2 turns may follow the close; a walk that went on over the 400 folders would
        // take far more.
        QVERIFY2(afterClose.turns <= 2,
                 qPrintable(u"the walk went on for %1 turns"_s.arg(afterClose.turns)));
        // The stopped walk added no file and showed no message.
        QCOMPARE(f.form->fileList().count(), 0);
        QCOMPARE(f.ui.messages(), QStringList());
        // Delivers the counter's last posted event while the counter still exists on the stack.
        QCoreApplication::processEvents();
    }
};

// QTEST_MAIN creates a full application, which both the window and the QApplication::exec call
// need.
QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
