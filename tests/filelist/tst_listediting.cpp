/*
 * Tests editing the file list through the shown window: removal by double-click or the Delete key,
 * the clear button, and reordering by dragging an entry with the mouse held. ListFixture shows the
 * window, fills the list and places the fixture's platform cursor. It also turns 1-based list
 * positions into viewport points that the tests press, move and release on. Setting the window's
 * mouse pointer to 11 creates the busy case: removal, clearing and swapping must then leave the
 * list alone. The scroll tests move the platform cursor's screen y to decide when a swap at the
 * edge scrolls the view.
 */
#include "filelist/FileList.h"
#include "filelist/ListView.h"
#include "support/WindowFixture.h"

#include <QPushButton>
#include <QTest>

using namespace orv;
using namespace Qt::StringLiterals;
using test::WindowFixture;

namespace {

// One path per letter: "abc" gives /decks/a.pptx, /decks/b.pptx, /decks/c.pptx.
QStringList entries(const char* letters) {
    QStringList out;
    for (const char* c = letters; *c; ++c)
        out << u"/decks/"_s + QLatin1Char(*c) + u".pptx"_s;
    return out;
}

// Two-digit, zero-padded numbers: 7 gives /decks/07.pptx.
QStringList numbered(int n) {
    QStringList out;
    for (int i = 1; i <= n; ++i)
        out << u"/decks/%1.pptx"_s.arg(i, 2, 10, QLatin1Char('0'));
    return out;
}

// The window shown with the list filled; the pointer's screen row in the middle band.
struct ListFixture : WindowFixture {
    // Both set only by start(); they are null before it.
    ListView* list = nullptr;
    QWidget* viewport = nullptr;

    // Fills the list only after the window is shown. The cursor's screen y of 330 lies in the band
    // from 305 to 364 where a swap at the edge does not scroll, per the scroll rows.
    bool start(const QStringList& texts) {
        if (!show())
            return false;
        list = form->listView();
        viewport = list->viewport();
        form->fileList().addMany(texts);
        platform.cursor = QPoint(200, 330);
        return true;
    }
    FileList& model() const { return form->fileList(); }
    // Positions count from 1, so position 1 maps to model row 0. The centre of the row's visual
    // rectangle is in viewport coordinates.
    QPoint row(int position) const {
        return list->visualRect(list->model()->index(position - 1, 0)).center();
    }
    // Three pixels above the viewport's bottom. With the few entries used here, a press there hits
    // no entry.
    QPoint belowTheEntries() const { return QPoint(20, viewport->height() - 3); }
    // The row under a point near the viewport's top, made 1-based. If no row is there, row() is -1
    // and the result is 0.
    int topPosition() const { return list->indexAt(QPoint(5, 2)).row() + 1; }
    void scrollToTop(int position) {
        list->scrollTo(list->model()->index(position - 1, 0), QAbstractItemView::PositionAtTop);
    }
    // Starting at the top position, each step checks the next row (model row p is position p + 1).
    // The walk moves on while that row's bottom is still inside the viewport, so it stops at the
    // last position shown in full or at the list's end.
    int lastFullyVisible() const {
        int p = topPosition();
        while (p < model().count() &&
               list->visualRect(list->model()->index(p, 0)).bottom() < viewport->height())
            ++p;
        return p;
    }
    void press(const QPoint& at) { QTest::mousePress(viewport, Qt::LeftButton, {}, at); }
    void moveHeld(const QPoint& to) { QTest::mouseMove(viewport, to); }
    void release(const QPoint& at) { QTest::mouseRelease(viewport, Qt::LeftButton, {}, at); }
};

} // namespace

class TestListEditing : public QObject {
    Q_OBJECT
private slots:
    // A selected value of 0 means no click before the action; the double-click then lands below
    // the entries. Only Delete and the double-click on a selected entry remove anything; Period,
    // Backspace and N must not.
    void removal_data() {
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<int>("selected"); // 0: none
        QTest::addColumn<bool>("busy");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QStringList>("after");
        QTest::newRow("double-click")
            << entries("abc") << 2 << false << "dblclick" << entries("ac");
        QTest::newRow("Delete") << entries("abc") << 3 << false << "Delete" << entries("ab");
        QTest::newRow("double-click while busy")
            << entries("abc") << 2 << true << "dblclick" << entries("abc");
        QTest::newRow("Delete while busy")
            << entries("abc") << 2 << true << "Delete" << entries("abc");
        QTest::newRow("double-click, empty list")
            << QStringList() << 0 << false << "dblclick" << QStringList();
        QTest::newRow("Delete, empty list")
            << QStringList() << 0 << false << "Delete" << QStringList();
        QTest::newRow("Delete, nothing selected")
            << entries("ab") << 0 << false << "Delete" << entries("ab");
        QTest::newRow("period (Qt's key code 46)")
            << entries("ab") << 1 << false << "Period" << entries("ab");
        QTest::newRow("Backspace") << entries("ab") << 1 << false << "Backspace" << entries("ab");
        QTest::newRow("N") << entries("ab") << 1 << false << "N" << entries("ab");
        // The list is a, a, b with position 2 selected. One Delete removes just that position,
        // leaving a, b.
        QTest::newRow("duplicates: one of two goes")
            << (entries("a") + entries("ab")) << 2 << false << "Delete" << entries("ab");
    }
    void removal() {
        QFETCH(QStringList, before);
        QFETCH(int, selected);
        QFETCH(bool, busy);
        QFETCH(QString, action);
        QFETCH(QStringList, after);
        ListFixture f;
        QVERIFY(f.start(before));
        // With no selection, the action targets a spot with no entry, so nothing is there to
        // remove.
        const QPoint at = selected ? f.row(selected) : f.belowTheEntries();
        if (selected) {
            QTest::mouseClick(f.viewport, Qt::LeftButton, {}, at);
            QCOMPARE(f.list->selectedPosition(), selected);
        }
        // Set after the click, so the selection exists but the action meets the busy state.
        if (busy)
            f.form->setMousePointer(11);

        if (action == QLatin1String("dblclick")) {
            QTest::mouseDClick(f.viewport, Qt::LeftButton, {}, at);
            f.release(at);
        } else {
            const QHash<QString, Qt::Key> keys{{u"Delete"_s, Qt::Key_Delete},
                                               {u"Period"_s, Qt::Key_Period},
                                               {u"Backspace"_s, Qt::Key_Backspace},
                                               {u"N"_s, Qt::Key_N}};
            // Key events go to the list view itself, not its viewport.
            QTest::keyClick(f.list, keys.value(action));
        }
        QCOMPARE(f.model().entries(), after);
        QCOMPARE(f.ui.shown.size(), 0);
        // Busy leaves the pointer at 11; otherwise it ends at 0.
        QCOMPARE(f.form->mousePointer(), busy ? 11 : 0);
    }

    // Selects one of five entries and removes it once, either by Delete or by double-click. Held
    // and later presses of Delete must remove nothing more.
    void heldDeleteRemovesOneEntry_data() {
        QTest::addColumn<int>("selected");
        QTest::addColumn<QString>("first"); // how the first entry goes
        QTest::addColumn<QStringList>("after");
        QTest::newRow("Delete, first entry") << 1 << "Delete" << entries("bcde");
        QTest::newRow("Delete, middle entry") << 3 << "Delete" << entries("abde");
        QTest::newRow("Delete, last entry") << 5 << "Delete" << entries("abcd");
        QTest::newRow("double-click, then Delete") << 2 << "dblclick" << entries("acde");
    }
    // After the first removal the selection is cleared. The repeated presses and the fresh Delete
    // press then find nothing selected, and exactly one entry is gone.
    void heldDeleteRemovesOneEntry() {
        QFETCH(int, selected);
        QFETCH(QString, first);
        QFETCH(QStringList, after);
        ListFixture f;
        QVERIFY(f.start(entries("abcde")));
        f.list->setFocus();
        QTest::mouseClick(f.viewport, Qt::LeftButton, {}, f.row(selected));
        QCOMPARE(f.list->selectedPosition(), selected);

        if (first == QLatin1String("dblclick")) {
            QTest::mouseDClick(f.viewport, Qt::LeftButton, {}, f.row(selected));
            f.release(f.row(selected));
        } else {
            QTest::keyPress(f.list, Qt::Key_Delete);
        }
        // The key held down: the keyboard repeats the press.
        for (int i = 0; i < 6; ++i) {
            // The final true marks each press as an auto-repeat, like a held key.
            QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier, QString(), true);
            QCoreApplication::sendEvent(f.list, &repeat);
        }
        QTest::keyRelease(f.list, Qt::Key_Delete);
        QTest::keyClick(f.list, Qt::Key_Delete);

        // E.g. "Delete, middle entry": position 3 (c) goes from abcde, giving abde. No later press
        // removes d.
        QCOMPARE(f.model().entries(), after);
        QCOMPARE(f.list->selectedPosition(), 0);
        QVERIFY(!f.list->currentIndex().isValid());
        QCOMPARE(f.ui.shown.size(), 0);
    }

    // PushButton1 clears every entry, duplicates included. A busy window leaves the list as it
    // was.
    void clearList_data() {
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<bool>("busy");
        QTest::addColumn<QStringList>("after");
        QTest::newRow("clears") << entries("abca") << false << QStringList();
        QTest::newRow("busy") << entries("abc") << true << entries("abc");
        QTest::newRow("empty") << QStringList() << false << QStringList();
    }
    void clearList() {
        QFETCH(QStringList, before);
        QFETCH(bool, busy);
        QFETCH(QStringList, after);
        WindowFixture f;
        QVERIFY(f.load());
        f.form->fileList().addMany(before);
        if (busy)
            f.form->setMousePointer(11);
        QTest::mouseClick(f.control<QPushButton>("PushButton1"), Qt::LeftButton);
        QCOMPARE(f.form->fileList().entries(), after);
        QCOMPARE(f.ui.shown.size(), 0);
    }

    // Whether drag.ico was copied in decides the cursor shown while dragging: a bitmap cursor with
    // it, the arrow without it.
    void dragSwapsTextsStepByStep_data() {
        QTest::addColumn<bool>("dragIconShipped");
        QTest::addColumn<bool>("busy");
        QTest::newRow("with drag.ico") << true << false;
        QTest::newRow("without drag.ico") << false << false;
        QTest::newRow("while busy") << true << true;
    }
    // Pressing on an entry makes it the moving one. Each held move onto another row swaps their
    // texts, and the selection follows the moving entry. The busy row runs the same swaps, so busy
    // does not block dragging; it only affects the final pointer reset.
    void dragSwapsTextsStepByStep() {
        QFETCH(bool, dragIconShipped);
        QFETCH(bool, busy);
        ListFixture f;
        if (dragIconShipped)
            QVERIFY(f.platform.copyShippedFile(u"drag.ico"_s));
        QVERIFY(f.start(entries("abcde")));
        if (busy)
            f.form->setMousePointer(11);

        f.press(f.row(2));
        // A press on an entry sets the list's pointer to 99 while dragging.
        QCOMPARE(f.list->mousePointer(), 99);
        QCOMPARE(f.viewport->cursor().shape(),
                 dragIconShipped ? Qt::BitmapCursor : Qt::ArrowCursor);
        f.moveHeld(f.row(3));
        QCOMPARE(f.model().entries(), entries("acbde"));
        QCOMPARE(f.list->selectedPosition(), 3);
        f.moveHeld(f.row(4));
        QCOMPARE(f.model().entries(), entries("acdbe"));
        // Resting on the moving entry swaps nothing.
        f.moveHeld(f.row(4) + QPoint(5, 1));
        QCOMPARE(f.model().entries(), entries("acdbe"));
        // A fast pointer swaps with whichever entry it lands on.
        f.moveHeld(f.row(1));
        // This is a direct swap, not a shift. From acdbe, b at position 4 trades places with a at
        // position 1, giving bcdae.
        QCOMPARE(f.model().entries(), entries("bcdae"));
        QCOMPARE(f.list->selectedPosition(), 1);
        f.release(f.row(1));
        // Release sets the list's pointer to 1 and puts the arrow cursor back.
        QCOMPARE(f.list->mousePointer(), 1);
        QCOMPARE(f.viewport->cursor().shape(), Qt::ArrowCursor);

        // Without a button held a move only resets the window's pointer.
        QTest::mouseMove(f.viewport, f.row(2)); // where the pointer may already be
        // Forces a known pointer before the plain move. A busy 11 must survive the move, while 99
        // is reset to 0.
        f.form->setMousePointer(busy ? 11 : 99);
        QTest::mouseMove(f.viewport, f.row(3));
        QCOMPARE(f.model().entries(), entries("bcdae"));
        QCOMPARE(f.form->mousePointer(), busy ? 11 : 0);
        QCOMPARE(f.ui.shown.size(), 0);
    }

    // When the entry under the pointer has the same text as the moving one, nothing is swapped and
    // the selection stays on position 2.
    void sameTextSwapsNothing() {
        ListFixture f;
        QVERIFY(f.start(entries("axxb")));
        f.press(f.row(2));
        f.moveHeld(f.row(3));
        QCOMPARE(f.model().entries(), entries("axxb"));
        QCOMPARE(f.list->selectedPosition(), 2);
        f.release(f.row(3));
    }

    // At the moment of a swap, the cursor's screen y decides scrolling. Next to the top row, y up
    // to 304 scrolls up one row; next to the last row shown in full, y from 365 scrolls down. The
    // first and last positions never scroll, and neither does a move with no swap.
    void scrollingFollowsThePointersScreenRow_data() {
        QTest::addColumn<QString>("where"); // which edge of the visible rows the swap lands on
        QTest::addColumn<int>("screenY");
        QTest::addColumn<int>("scroll"); // -1 up, 0 none, 1 down
        QTest::newRow("top, 304: the entry above comes into view") << "top" << 304 << -1;
        QTest::newRow("top, 305") << "top" << 305 << 0;
        QTest::newRow("top, 364") << "top" << 364 << 0;
        QTest::newRow("top, 365: the entry below is in view already") << "top" << 365 << 0;
        QTest::newRow("bottom, 365: the entry below comes into view") << "bottom" << 365 << 1;
        QTest::newRow("bottom, 364") << "bottom" << 364 << 0;
        QTest::newRow("bottom, 305") << "bottom" << 305 << 0;
        QTest::newRow("bottom, 304") << "bottom" << 304 << 0;
        QTest::newRow("into position 1, pointer high") << "first" << 0 << 0;
        QTest::newRow("into the last position, pointer low") << "last" << 2000 << 0;
        QTest::newRow("no swap, no scroll") << "noswap" << 304 << 0;
    }
    // Forty entries are used so the list is longer than the viewport and can scroll both ways.
    void scrollingFollowsThePointersScreenRow() {
        QFETCH(QString, where);
        QFETCH(int, screenY);
        QFETCH(int, scroll);
        ListFixture f;
        const QStringList texts = numbered(40);
        QVERIFY(f.start(texts));
        int from = 0;
        int to = 0;
        if (where == QLatin1String("top")) {
            // A swap into position 3 while it is the top row.
            f.scrollToTop(3);
            from = 4;
            to = 3;
        } else if (where == QLatin1String("bottom")) {
            f.scrollToTop(20);
            // The swap lands on the last row shown in full, coming from the row just above it.
            to = f.lastFullyVisible();
            from = to - 1;
        } else if (where == QLatin1String("first")) {
            // Position 1 has nothing above it, so even a pointer at y 0 cannot scroll.
            from = 2;
            to = 1;
        } else if (where == QLatin1String("last")) {
            // Nothing is below position 40, so y 2000 cannot scroll.
            f.list->scrollToBottom();
            to = 40;
            from = 39;
        } else {
            // Press and move on the same entry, so no swap happens even at y 304.
            f.scrollToTop(3);
            from = to = 3;
        }
        const int top = f.topPosition();
        // Both rows must be on screen, or the press and move would miss them.
        QVERIFY(f.row(from).y() > 0 && f.row(to).y() > 0);

        f.press(f.row(from));
        // Set between press and move, so the swap reads this y rather than the fixture's default
        // of 330.
        f.platform.cursor.setY(screenY);
        f.moveHeld(f.row(to));
        f.release(f.row(to));

        // The moved text now sits at the target. For the no-swap row, from equals to, so this
        // holds trivially.
        QCOMPARE(f.model().text(to), texts[from - 1]);
        const int now = f.topPosition();
        QCOMPARE(now < top ? -1 : now > top ? 1 : 0, scroll);
        if (scroll < 0)
            QCOMPARE(now, to - 1);
    }

    // Deleting the moving entry leaves no moving entry. A press that hits no entry does not pick a
    // new one, so the following moves swap nothing.
    void removedMovingEntrySwapsNothingUntilAClick() {
        ListFixture f;
        QVERIFY(f.start(entries("abc")));
        QTest::mouseClick(f.viewport, Qt::LeftButton, {}, f.row(2)); // b moves next
        QTest::keyClick(f.list, Qt::Key_Delete);
        QCOMPARE(f.model().entries(), entries("ac"));
        // A press that hits no entry, then a move over the list.
        f.press(f.belowTheEntries());
        f.moveHeld(f.row(1));
        f.moveHeld(f.row(2));
        f.release(f.row(2));
        QCOMPARE(f.model().entries(), entries("ac"));
    }

    // The last moved entry stays the moving one after release. A later press beside the entries,
    // followed by a move to row 1, swaps b again: from acbd, b at position 3 trades with a, giving
    // bcad.
    void lastMovedEntryStaysTheMovingOne() {
        ListFixture f;
        QVERIFY(f.start(entries("abcd")));
        f.press(f.row(2));
        f.moveHeld(f.row(3));
        f.release(f.row(3));
        QCOMPARE(f.model().entries(), entries("acbd"));
        // A later press beside the entries, without an item click, moves b again.
        f.press(f.belowTheEntries());
        f.moveHeld(f.row(1));
        f.release(f.row(1));
        QCOMPARE(f.model().entries(), entries("bcad"));
    }
};

QTEST_MAIN(TestListEditing)
#include "tst_listediting.moc"
