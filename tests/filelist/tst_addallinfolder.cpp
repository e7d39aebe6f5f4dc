/*
 * Tests the command that asks for a file extension and then a folder, walks the folder tree below
 * it, and appends each matching file to the file list. Press bundles a scripted interaction, the
 * list and the window pointer changes the command records; run queues one typed extension and one
 * chosen folder before clicking. init gives each test fresh temporary settings, so remembered
 * answers do not carry from one test to the next, and FolderTree builds the files on disk. Some
 * tests drop privileges so folders cannot be listed or settings written, and check that the walk
 * goes on and each error box names its location.
 */
#include "base/AppInfo.h"
#include "base/ErrorReport.h"
#include "base/Settings.h"
#include "filelist/AddAllInFolder.h"
#include "filelist/FileList.h"
#include "folders/FolderTree.h"
#include "folders/ToldFacts.h"
#include "support/ScriptedInteraction.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QTest>
#include <memory>

using namespace orv;
using test::FolderTree;
using test::ScriptedInteraction;
using test::Shown;

namespace {

// The input box prompt as it must appear, with bare carriage returns as its line breaks.
const QString kPrompt = QStringLiteral("Enter file extension to load:\r\r(* for all files, txt for "
                                       "all txt files, doc for all doc files, etc.)");
// The location text an error box shows before its line for this command.
const QString kLocation = QStringLiteral("in Quarnet2021/08/31.Form1.PushButton6_Click ");

// One press of the button, with the window's pointer changes recorded.
struct Press {
    ScriptedInteraction ui;
    FileList list;
    // Each value the command passes to the pointer callback, in order.
    QList<int> pointers;

    // One answer is queued for each dialog; an empty extension or folder is how a test cancels
    // that dialog.
    void run(const QString& extension, const QString& folder) {
        ui.inputs.enqueue(extension);
        ui.folders.enqueue(folder);
        click();
    }
    void click() {
        // Every pointer change the command makes is appended to pointers through the callback.
        addAllInFolder(ui, nullptr, list, [this](int value) { pointers.append(value); });
    }
};

// A tree with files of several kinds at three levels.
void makeMixedTree(const FolderTree& t) {
    // Mixes case variants of .txt, names starting with ~ or a dot, a doubled extension, a name
    // without extension and three levels; the data rows state which of them each extension
    // accepts.
    for (const char* f :
         {"a.TXT", "b.txt", "c.doc", "README", "~g.txt", ".h.txt", "x.txt.bak", "sub/d.txt",
          "sub/notes.doc", "sub/deeper/e.Txt", "other/f.txt", "other/~$f.txt", ".cfg/i.txt"})
        QVERIFY(t.file(QString::fromLatin1(f)));
    // A link to a file and a folder named like a .txt file show that the linked file is taken and
    // the folder is not, whatever its name.
    QVERIFY(t.link(QStringLiteral(".link.txt"), QStringLiteral("b.txt")));
    QVERIFY(t.mkdir(QStringLiteral("empty.txt")));
}

// The accepted files, ordered as the command must add them: by their path below the root,
// as the command line takes a folder.
QStringList inPathOrder(const FolderTree& t, QStringList accepted) {
    // A plain string sort of the relative paths: "B.pptx" comes before "a/z.pptx" since capitals
    // sort first, and "sub/d.txt" before "sub/deeper/e.Txt" since '.' sorts before 'e'.
    accepted.sort();
    QStringList ordered;
    for (const QString& rel : std::as_const(accepted))
        ordered.append(t.path(rel));
    return ordered;
}

} // namespace

class TestAddAllInFolder : public QObject {
    Q_OBJECT
    std::unique_ptr<test::TemporarySettings> m_settings;

private slots:
    void initTestCase() { setAppTitle(QStringLiteral("Orvalis - PPTX to PPT")); }
    void init() { m_settings = std::make_unique<test::TemporarySettings>(); }
    void cleanup() { m_settings.reset(); }

    // The first press shows both dialogs with their defaults and stores both answers; a second
    // Press then offers those answers as its defaults.
    void promptsAndRememberedAnswers() {
        FolderTree t;
        Press p;
        p.run(QStringLiteral("txt"), t.root());
        QCOMPARE(p.ui.shown.size(), 2);
        const Shown& input = p.ui.shown[0];
        QCOMPARE(input.kind, Shown::Kind::Input);
        QCOMPARE(input.text, kPrompt);
        QCOMPARE(input.caption, QStringLiteral("Orvalis - PPTX to PPT"));
        QCOMPARE(input.defaultText, QStringLiteral("pptx"));
        const Shown& picker = p.ui.shown[1];
        QCOMPARE(picker.kind, Shown::Kind::ChooseFolder);
        QCOMPARE(picker.caption, QStringLiteral("Please select folder:"));
        QCOMPARE(picker.defaultText, QDir::homePath()); // nothing picked before
        QCOMPARE(readSetting(QStringLiteral("Extension"), QString()), QStringLiteral("txt"));
        QCOMPARE(readSetting(QStringLiteral("LastFolder"), QString()), t.root());
        QCOMPARE(p.pointers, (QList<int>{11, 0}));

        Press again;
        again.run(QStringLiteral("doc"), t.root());
        QCOMPARE(again.ui.shown[0].defaultText, QStringLiteral("txt"));
        QCOMPARE(again.ui.shown[1].defaultText, t.root());
    }

    // Cancelling the extension shows one dialog and keeps the stored "doc"; cancelling the folder
    // shows two and already stores the typed extension. The stored folder stays in both rows.
    void cancelAtEitherPrompt_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("dialogs");
        QTest::addColumn<QString>("storedExtension");
        QTest::newRow("cancel at the extension") << QString() << 1 << QStringLiteral("doc");
        QTest::newRow("cancel at the folder")
            << QStringLiteral("txt") << 2 << QStringLiteral("txt");
    }
    void cancelAtEitherPrompt() {
        QFETCH(QString, typed);
        QFETCH(int, dialogs);
        QFETCH(QString, storedExtension);
        writeSetting(QStringLiteral("Extension"), QStringLiteral("doc"));
        writeSetting(QStringLiteral("LastFolder"), QStringLiteral("/srv/old"));
        Press p;
        p.list.add(QStringLiteral("/srv/kept.pptx"));
        p.run(typed, QString());
        QCOMPARE(p.ui.shown.size(), dialogs);
        QCOMPARE(readSetting(QStringLiteral("Extension"), QString()), storedExtension);
        QCOMPARE(readSetting(QStringLiteral("LastFolder"), QString()), QStringLiteral("/srv/old"));
        // The entry added before the press stays alone, and no pointer change is recorded, so a
        // cancel leaves the window pointer as it was.
        QCOMPARE(p.list.entries(), QStringList{QStringLiteral("/srv/kept.pptx")});
        QVERIFY(p.pointers.isEmpty());
    }

    void addsMatchingFilesInPathOrder_data() {
        QTest::addColumn<QString>("extension");
        QTest::addColumn<QStringList>("accepted");
        // Dot files read as hidden + archive (34) and stay out; a linked dot file reads 1058.
        const QStringList txt{QStringLiteral("a.TXT"),
                              QStringLiteral("b.txt"),
                              QStringLiteral(".link.txt"),
                              QStringLiteral("sub/d.txt"),
                              QStringLiteral("sub/deeper/e.Txt"),
                              QStringLiteral("other/f.txt"),
                              QStringLiteral(".cfg/i.txt")};
        // Matching ignores case both in the typed extension and in the names, so a.TXT and
        // sub/deeper/e.Txt are taken.
        QTest::newRow("txt") << QStringLiteral("txt") << txt;
        QTest::newRow("TXT") << QStringLiteral("TXT") << txt;
        // "*" takes every file the txt rows take plus names of any other extension or none, while
        // the ~ names and the dot file at the root stay out.
        QTest::newRow("asterisk") << QStringLiteral("*")
                                  << txt + QStringList{QStringLiteral("c.doc"),
                                                       QStringLiteral("README"),
                                                       QStringLiteral("x.txt.bak"),
                                                       QStringLiteral("sub/notes.doc")};
        QTest::newRow("doc") << QStringLiteral("doc")
                             << QStringList{QStringLiteral("c.doc"),
                                            QStringLiteral("sub/notes.doc")};
        // A trailing space is kept, so "txt " matches no file.
        QTest::newRow("space kept") << QStringLiteral("txt ") << QStringList();
        QTest::newRow("no match") << QStringLiteral("pptx") << QStringList();
    }
    void addsMatchingFilesInPathOrder() {
        QFETCH(QString, extension);
        QFETCH(QStringList, accepted);
        FolderTree t;
        makeMixedTree(t);
        Press p;
        // An entry already in the list stays first; found files are appended after it.
        p.list.add(QStringLiteral("/srv/first.pptx"));
        p.run(extension, t.root());
        QCOMPARE(p.list.entries(),
                 QStringList{QStringLiteral("/srv/first.pptx")} + inPathOrder(t, accepted));
        QCOMPARE(p.list.count(), 1 + accepted.size());
        QCOMPARE(p.ui.messages(), QStringList());
        QCOMPARE(p.pointers, (QList<int>{11, 0}));
    }

    // The list keeps duplicates: the same folder added twice appends its two files twice, in the
    // same order.
    void runningTwiceListsTwice() {
        FolderTree t;
        makeMixedTree(t);
        Press p;
        p.run(QStringLiteral("doc"), t.root());
        p.run(QStringLiteral("doc"), t.root());
        const QStringList once =
            inPathOrder(t, {QStringLiteral("c.doc"), QStringLiteral("sub/notes.doc")});
        QCOMPARE(p.list.entries(), once + once);
    }

    // The file system hands the names out in an order of its own (hash order, or newest first);
    // the list takes them sorted by their path below the folder, subfolders among the names.
    void aFolderListedOutOfOrderEntersSorted() {
        FolderTree t;
        QStringList made;
        // Because 37 and 120 share no factor, (i*37)%120 takes each value 0 to 119 once, so the
        // names are made scrambled: 0000, 0037, 0074, 0111, 0028, and so on.
        for (int i = 0; i < 120; ++i)
            made << QStringLiteral("deck-%1.pptx").arg((i * 37) % 120, 4, 10, QLatin1Char('0'));
        // "B.pptx" sorts before the folder "a", and "deck-0050/inner.pptx" falls right after
        // "deck-0050.pptx" because '.' sorts before '/'; subfolders therefore sit among the names.
        made << QStringLiteral("B.pptx") << QStringLiteral("a/z.pptx")
             << QStringLiteral("deck-0050/inner.pptx") << QStringLiteral("z/a.pptx");
        for (const QString& rel : std::as_const(made))
            QVERIFY(t.file(rel));
        QStringList listed;
        QDirIterator it(t.root(), QDir::Files);
        while (it.hasNext())
            listed << it.next();
        QStringList sortedListing = listed;
        sortedListing.sort();
        // The test means something only when the file system lists the folder out of order, so a
        // sorted listing fails it instead of passing for nothing.
        QVERIFY2(listed != sortedListing, "the file system listed the folder in sorted order");

        Press p;
        p.run(QStringLiteral("pptx"), t.root());
        QCOMPARE(p.list.entries(), inPathOrder(t, made));
        // Items are counted from 1: the first is B.pptx, the second a/z.pptx and the last
        // z/a.pptx.
        QCOMPARE(p.list.text(1), t.path(QStringLiteral("B.pptx")));
        QCOMPARE(p.list.text(2), t.path(QStringLiteral("a/z.pptx")));
        QCOMPARE(p.list.text(p.list.count()), t.path(QStringLiteral("z/a.pptx")));
    }

    // The links form loops: up to the parent, back to the root by its full path, and across to B.
    // Each of the three files must still be listed once.
    void loopingLinksListEachFileOnce() {
        FolderTree t;
        QVERIFY(t.file(QStringLiteral("a.pptx")));
        QVERIFY(t.file(QStringLiteral("A/b.pptx")));
        QVERIFY(t.file(QStringLiteral("B/c.pptx")));
        QVERIFY(t.link(QStringLiteral("A/up"), QStringLiteral("..")));
        QVERIFY(t.link(QStringLiteral("B/home"), t.root()));
        QVERIFY(t.link(QStringLiteral("A/toB"), t.path(QStringLiteral("B"))));
        Press p;
        p.run(QStringLiteral("pptx"), t.root());
        // The order in which the loops reach the files is not checked, so the entries are sorted
        // before comparing.
        QCOMPARE(p.list.count(), 3);
        QStringList got = p.list.entries();
        got.sort();
        QCOMPARE(got, (QStringList{t.path(QStringLiteral("A/b.pptx")),
                                   t.path(QStringLiteral("B/c.pptx")),
                                   t.path(QStringLiteral("a.pptx"))}));
    }

    void unlistableFolderIsLeftOutSilently() {
        FolderTree t;
        QVERIFY(t.file(QStringLiteral("ok.pptx")));
        QVERIFY(t.file(QStringLiteral("Locked/secret.pptx")));
        QVERIFY(t.file(QStringLiteral("Locked/Inner/deep.pptx")));
        // With mode 0 the folder cannot be listed by an unprivileged user, so neither its file nor
        // the one in its subfolder may appear, and no box is shown.
        QVERIFY(t.chmod(QStringLiteral("Locked"), 0));
        // The settings folder is made writable by all, so the unprivileged run can store its
        // answers without an error box.
        QVERIFY(::chmod(QFile::encodeName(m_settings->folder()).constData(), 0777) == 0);
        Press p;
        {
            // The press runs as an unprivileged user, for whom the locked folder cannot be read.
            test::Unprivileged nobody;
            p.run(QStringLiteral("pptx"), t.root());
        }
        QCOMPARE(p.list.entries(), QStringList{t.path(QStringLiteral("ok.pptx"))});
        QCOMPARE(p.ui.messages(), QStringList());
    }

    void settingsThatCannotBeWrittenAreReportedAtTheirLines() {
        FolderTree t;
        QVERIFY(t.file(QStringLiteral("deck.pptx")));
        // At mode 0755 the unprivileged user cannot write the settings, so storing the extension
        // and storing the folder each raise a box at its own location.
        QVERIFY(::chmod(QFile::encodeName(m_settings->folder()).constData(), 0755) == 0);
        Press p;
        {
            test::Unprivileged nobody;
            p.run(QStringLiteral("pptx"), t.root());
        }
        const QStringList boxes = p.ui.messages();
        QCOMPARE(boxes.size(), 2);
        QVERIFY(boxes[0].startsWith(QStringLiteral("Permission denied: ")));
        // The location is the second line of the box: the text after the first CRLF, cut at the
        // next carriage return.
        QCOMPARE(boxes[0].section(QStringLiteral("\r\n"), 1).section(u'\r', 0, 0),
                 kLocation + QStringLiteral("at line 104"));
        QCOMPARE(boxes[1].section(QStringLiteral("\r\n"), 1).section(u'\r', 0, 0),
                 kLocation + QStringLiteral("at line 334"));
        // The first error box comes between the input box and the folder picker, since the
        // extension is stored before the folder is asked for.
        QCOMPARE(p.ui.shown[1].caption, QStringLiteral("Application Error"));
        // The command goes on after each box.
        QCOMPARE(p.list.entries(), QStringList{t.path(QStringLiteral("deck.pptx"))});
        QCOMPARE(p.pointers, (QList<int>{11, 0}));
    }

    void folderWhoseListingFailsAddsNothing() {
        // The walk found both folders, but the second cannot be listed any more; a file of
        // the same name as one of the first folder's is in it.
        FolderTree t;
        QVERIFY(t.file(QStringLiteral("deck.pptx")));
        QVERIFY(t.file(QStringLiteral("Shut/deck.pptx")));
        // Mode 0311 keeps execute but removes read for group and others, so the unprivileged user
        // can enter Shut but cannot list it.
        QVERIFY(t.chmod(QStringLiteral("Shut"), 0311));
        // These facts tell the gathering that the root has the child Shut and that Shut was found,
        // so Shut is listed later and that listing fails.
        test::ToldFacts facts;
        facts.folders[t.folder(QString())].children = {QStringLiteral("Shut")};
        facts.folders[t.folder(QStringLiteral("Shut"))] = {};

        ScriptedInteraction ui;
        ErrorTrap trap(ui, nullptr, addAllInFolderLocation());
        QStringList withTrap, withoutTrap;
        {
            test::Unprivileged nobody;
            // With the trap the failed listing shows exactly one box; the count still being one
            // after the second call shows that without a trap nothing is shown.
            withTrap =
                GatherFolderFiles(t.root(), QStringLiteral("pptx"), ui, nullptr, &trap, facts);
            QCOMPARE(ui.messages().size(), 1);
            withoutTrap =
                GatherFolderFiles(t.root(), QStringLiteral("pptx"), ui, nullptr, nullptr, facts);
        }
        const QStringList first{t.path(QStringLiteral("deck.pptx"))};
        // Both calls return only the root's deck.pptx; the file of the same name inside Shut is
        // not added.
        QCOMPARE(withTrap, first);
        QCOMPARE(withoutTrap, first);
        QCOMPARE(ui.messages().size(), 1);
        QVERIFY(ui.messages()[0].startsWith(QStringLiteral("Permission denied: ")));
        QCOMPARE(ui.messages()[0].section(QStringLiteral("\r\n"), 1).section(u'\r', 0, 0),
                 kLocation + QStringLiteral("at line 124"));
    }

    void doubledSeparatorsAreCollapsed() {
        // A chosen folder that ends in a separator (the root) joins with doubled ones.
        FolderTree t;
        QVERIFY(t.file(QStringLiteral("a.pptx")));
        QVERIFY(t.file(QStringLiteral("Sub/b.pptx")));
        ScriptedInteraction ui;
        QStringList got =
            GatherFolderFiles(t.root() + u'/', QStringLiteral("pptx"), ui, nullptr, nullptr);
        got.sort();
        QCOMPARE(got, (QStringList{t.path(QStringLiteral("Sub/b.pptx")),
                                   t.path(QStringLiteral("a.pptx"))}));
    }
};

QTEST_MAIN(TestAddAllInFolder)
#include "tst_addallinfolder.moc"
