/*
 * Tests how the file list's view takes files dropped from outside. Each test builds a fresh
 * temporary tree of files and folders, loads the window through WindowFixture, and sends
 * drag-enter, drag-move and drop events to the list view's viewport. The tests then read the
 * resulting entries back from the form's FileList. The helpers keep the real order of a drag: a
 * drop is sent only after its drag-enter was accepted. folderWithFinalSeparator calls
 * addDroppedItems directly, with no window.
 */
#include "filelist/DropIntake.h"
#include "filelist/FileList.h"
#include "filelist/ListView.h"
#include "support/WindowFixture.h"

#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

using namespace orv;
using namespace Qt::StringLiterals;
using test::WindowFixture;

namespace {

// Builds heap-allocated mime data holding one local-file URL per path, in the given order. The
// caller owns the result, which is why the tests wrap it in a unique_ptr. An empty list yields
// data with no URLs.
QMimeData* filesData(const QStringList& paths) {
    auto* data = new QMimeData;
    QList<QUrl> urls;
    for (const QString& p : paths)
        urls << QUrl::fromLocalFile(p);
    data->setUrls(urls);
    return data;
}

// What a file manager's drop hands to the list, sent to its viewport.
bool dragEnter(ListView* list, const QMimeData* data) {
    // Only a copy is offered, at a fixed point near the viewport's top-left corner. The result is
    // whether the view accepted the enter event.
    QDragEnterEvent e(QPoint(10, 10), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(list->viewport(), &e);
    return e.isAccepted();
}

// A drop comes after an accepted drag-enter, as in a real drag.
bool drop(ListView* list, const QMimeData* data) {
    // A refused drag-enter means no drop event is sent at all. This keeps data the view rejects
    // from ever reaching the list, and the function returns false.
    if (!dragEnter(list, data))
        return false;
    QDropEvent e(QPointF(10, 10), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(list->viewport(), &e);
    return e.isAccepted();
}

// A tree of files to drop:
//   deck/ a.pptx  notes.docx  README  ~$a.pptx  .hidden.pptx  sub/ inner.pptx  sub/deep/ x.pptx
//         .secret/ s.pptx
//   other/ o.pptx  o.txt
//   empty/
//   .hiddenfolder/ h.pptx
struct Tree {
    // Removed with the Tree at the end of each test, so every test starts from the same untouched
    // files.
    QTemporaryDir dir;
    // Joins with a forward slash; an empty relative part still adds the slash.
    QString path(const QString& relative) const { return dir.path() + u"/"_s + relative; }
    Tree() {
        // Every file gets the single byte "x". The folders in the tree come only from these file
        // paths.
        for (const char* f :
             {"deck/a.pptx", "deck/notes.docx", "deck/README", "deck/~$a.pptx", "deck/.hidden.pptx",
              "deck/sub/inner.pptx", "deck/sub/deep/x.pptx", "deck/.secret/s.pptx", "other/o.pptx",
              "other/o.txt", ".hiddenfolder/h.pptx"})
            test::writeFile(path(QLatin1String(f)), "x");
        // Holds no files, so it has to be created on its own to exist for the "empty folder" row.
        QDir().mkpath(path(u"empty"_s));
    }
};

} // namespace

class TestDrop : public QObject {
    Q_OBJECT
private slots:
    // Each kind decides what the mime data carries. Only the rows that carry a local-file URL
    // expect acceptance; a path sent only as text is not enough.
    void dragOverRefusesWithoutLocalFiles_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("plain text") << "text" << false;
        QTest::newRow("web address") << "http" << false;
        QTest::newRow("local file") << "file" << true;
        QTest::newRow("file and text") << "both" << true;
    }
    void dragOverRefusesWithoutLocalFiles() {
        QFETCH(QString, kind);
        QFETCH(bool, accepted);
        Tree t;
        const QString deck = t.path(u"deck/a.pptx"_s);
        WindowFixture f;
        QVERIFY(f.load());
        QMimeData data;
        // The text rows carry the file's own path as plain text, so a refusal shows the view
        // ignores text content. In "both", the URL set below sits beside this text.
        if (kind == QLatin1String("text") || kind == QLatin1String("both"))
            data.setText(deck);
        // A web URL is not a local file, so the view refuses it even though it names a deck.
        if (kind == QLatin1String("http"))
            data.setUrls({QUrl(u"https://velmora.example/deck.pptx"_s)});
        if (kind == QLatin1String("file") || kind == QLatin1String("both"))
            data.setUrls({QUrl::fromLocalFile(deck)});
        QCOMPARE(dragEnter(f.form->listView(), &data), accepted);
        QCOMPARE(drop(f.form->listView(), &data), accepted);
        // When accepted, the single drop adds exactly the one dropped path.
        QCOMPARE(f.form->fileList().entries(), accepted ? QStringList{deck} : QStringList());
    }

    // The held modifier makes Qt propose a move, copy or link. As long as copy is among the
    // offered actions, the view takes the drop and answers it as a copy.
    void dropIsAnsweredAsACopy_data() {
        QTest::addColumn<Qt::DropActions>("offered");
        QTest::addColumn<Qt::KeyboardModifiers>("keys");
        QTest::addColumn<Qt::DropAction>("proposed");
        QTest::addColumn<bool>("taken");
        const Qt::DropActions all = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
        QTest::newRow("move proposed")
            << all << Qt::KeyboardModifiers(Qt::ShiftModifier) << Qt::MoveAction << true;
        QTest::newRow("copy proposed")
            << all << Qt::KeyboardModifiers(Qt::ControlModifier) << Qt::CopyAction << true;
        QTest::newRow("link proposed")
            << all << Qt::KeyboardModifiers(Qt::AltModifier) << Qt::LinkAction << true;
        // A source that can only move would delete the originals: no drop at all.
        QTest::newRow("only a move offered")
            << Qt::DropActions(Qt::MoveAction) << Qt::KeyboardModifiers(Qt::ShiftModifier)
            << Qt::MoveAction << false;
    }
    // Sends the whole enter, move, drop sequence with the same offered actions and modifiers. Each
    // of the three events is then checked the same way.
    void dropIsAnsweredAsACopy() {
        QFETCH(Qt::DropActions, offered);
        QFETCH(Qt::KeyboardModifiers, keys);
        QFETCH(Qt::DropAction, proposed);
        QFETCH(bool, taken);
        Tree t;
        const QString deck = t.path(u"deck/a.pptx"_s);
        WindowFixture f;
        QVERIFY(f.load());
        std::unique_ptr<QMimeData> data(filesData({deck}));
        QWidget* target = f.form->listView()->viewport();

        QDragEnterEvent enter(QPoint(10, 10), offered, data.get(), Qt::LeftButton, keys);
        // Checked before sending, so each row really proposes the action its name says.
        QCOMPARE(enter.proposedAction(), proposed);
        QCoreApplication::sendEvent(target, &enter);
        QDragMoveEvent move(QPoint(12, 12), offered, data.get(), Qt::LeftButton, keys);
        QCoreApplication::sendEvent(target, &move);
        QDropEvent dropped(QPointF(12, 12), offered, data.get(), Qt::LeftButton, keys);
        QCoreApplication::sendEvent(target, &dropped);

        // The enter and move events are viewed through their QDropEvent base, so one loop checks
        // all three. Each must match "taken", and each taken event must be answered as a copy.
        for (const QDropEvent* e :
             {static_cast<QDropEvent*>(&enter), static_cast<QDropEvent*>(&move), &dropped}) {
            QCOMPARE(e->isAccepted(), taken);
            if (taken)
                QCOMPARE(e->dropAction(), Qt::CopyAction);
        }
        QCOMPARE(f.form->fileList().entries(), taken ? QStringList{deck} : QStringList());
        // The dropped file is still in place after a copy answer.
        QVERIFY(QFile::exists(deck));
    }

    // Files are added in the order the drop delivers them (notes.docx, a.pptx, README), not
    // sorted. A second drop of the same files appends duplicates rather than skipping them.
    void droppedFilesAreAddedAsDelivered() {
        Tree t;
        WindowFixture f;
        QVERIFY(f.load());
        const QStringList files{t.path(u"deck/notes.docx"_s), t.path(u"deck/a.pptx"_s),
                                t.path(u"deck/README"_s)};
        std::unique_ptr<QMimeData> data(filesData(files));
        QVERIFY(drop(f.form->listView(), data.get()));
        QCOMPARE(f.form->fileList().entries(), files);
        // Dropped again: a second entry each.
        QVERIFY(drop(f.form->listView(), data.get()));
        QCOMPARE(f.form->fileList().entries(), files + files);
        // No message is recorded in the fixture's ui.shown by a plain file drop.
        QCOMPARE(f.ui.shown.size(), 0);
    }

    // A dropped folder is expanded into the files below it rather than added as one entry.
    void droppedFolderGivesItsWholeTree() {
        Tree t;
        WindowFixture f;
        QVERIFY(f.load());
        std::unique_ptr<QMimeData> data(filesData({t.path(u"deck"_s)}));
        QVERIFY(drop(f.form->listView(), data.get()));
        const QStringList got = f.form->fileList().entries();

        // Every file below it (every extension, without "~" names and hidden-and-archive
        // files, a dot folder's included), sorted by its path below the folder, as the command
        // line takes a folder.
        QCOMPARE(got, (QStringList{t.path(u"deck/.secret/s.pptx"_s), t.path(u"deck/README"_s),
                                   t.path(u"deck/a.pptx"_s), t.path(u"deck/notes.docx"_s),
                                   t.path(u"deck/sub/deep/x.pptx"_s),
                                   t.path(u"deck/sub/inner.pptx"_s)}));
        // Expanding a folder records no message either.
        QCOMPARE(f.ui.shown.size(), 0);
    }

    // Overlapping folders are expanded separately. "deck/sub" gives inner.pptx and deep/x.pptx,
    // and "deck" then gives its six files, so x.pptx appears twice and the list holds 2 + 6 = 8
    // entries.
    void droppedFolderInsideDroppedFolderCountsTwice() {
        Tree t;
        WindowFixture f;
        QVERIFY(f.load());
        std::unique_ptr<QMimeData> data(filesData({t.path(u"deck/sub"_s), t.path(u"deck"_s)}));
        QVERIFY(drop(f.form->listView(), data.get()));
        QCOMPARE(f.form->fileList().entries().count(t.path(u"deck/sub/deep/x.pptx"_s)), 2);
        QCOMPARE(f.form->fileList().entries().size(), 2 + 6);
    }

    // Two folders in one drop are expanded in drop order: all of "other" first, then everything
    // from "deck".
    void twoFoldersOneAfterTheOther() {
        Tree t;
        WindowFixture f;
        QVERIFY(f.load());
        std::unique_ptr<QMimeData> data(filesData({t.path(u"other"_s), t.path(u"deck"_s)}));
        QVERIFY(drop(f.form->listView(), data.get()));
        const QStringList got = f.form->fileList().entries();
        // Guards the indexing below: the first two entries must exist before they are read.
        QVERIFY(got.size() >= 5);
        // The two files of "other" are compared as a set, so their order inside the folder does
        // not matter here.
        QCOMPARE(QSet<QString>(got.begin(), got.begin() + 2),
                 (QSet<QString>{t.path(u"other/o.pptx"_s), t.path(u"other/o.txt"_s)}));
        for (qsizetype i = 2; i < got.size(); ++i)
            QVERIFY2(got[i].startsWith(t.path(u"deck/"_s)), qPrintable(got[i]));
    }

    // Item paths in both columns are relative to the tree and are made absolute in specialItems.
    void specialItems_data() {
        QTest::addColumn<QStringList>("items");
        QTest::addColumn<QStringList>("added");
        // The directory search leaves out hidden entries: the folder counts as a file item.
        QTest::newRow("hidden folder: its own path")
            << QStringList{u".hiddenfolder"_s} << QStringList{u".hiddenfolder"_s};
        // An empty folder adds nothing, yet the drop itself is still accepted.
        QTest::newRow("empty folder") << QStringList{u"empty"_s} << QStringList();
        // A path that does not exist is skipped, and the other items of the same drop are still
        // added.
        QTest::newRow("an item that is gone is left out")
            << QStringList{u"gone.pptx"_s, u"other/o.txt"_s} << QStringList{u"other/o.txt"_s};
        QTest::newRow("a dot-file dropped by itself is a file item")
            << QStringList{u"deck/.hidden.pptx"_s} << QStringList{u"deck/.hidden.pptx"_s};
    }
    // Maps the relative rows onto the tree, so the expected list lines up with what the drop
    // sends.
    void specialItems() {
        QFETCH(QStringList, items);
        QFETCH(QStringList, added);
        Tree t;
        QStringList paths;
        for (const QString& i : items)
            paths << t.path(i);
        QStringList expected;
        for (const QString& a : added)
            expected << t.path(a);
        WindowFixture f;
        QVERIFY(f.load());
        std::unique_ptr<QMimeData> data(filesData(paths));
        QVERIFY(drop(f.form->listView(), data.get()));
        QCOMPARE(f.form->fileList().entries(), expected);
        QCOMPARE(f.ui.shown.size(), 0);
    }

    // Works on a bare FileList, with no window. The folder path ends in a separator and must still
    // be expanded to its two files, compared as a set since their order is not the point here.
    void folderWithFinalSeparator() {
        Tree t;
        FileList list;
        test::ScriptedInteraction ui;
        addDroppedItems(list, {t.path(u"other/"_s)}, ui, nullptr);
        QCOMPARE(QSet<QString>(list.entries().begin(), list.entries().end()),
                 (QSet<QString>{t.path(u"other/o.pptx"_s), t.path(u"other/o.txt"_s)}));
    }
};

// QTEST_MAIN provides the application object the widget-based tests need.
QTEST_MAIN(TestDrop)
#include "tst_drop.moc"
