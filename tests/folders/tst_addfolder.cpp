/*
 * Tests the folder walk GetSubDirectories, the name screen HasUnusableChars with AnsiCode, and the
 * one-folder listing ListFilesInFolder. Some tests run on real temporary trees built by
 * FolderTree. Others use ToldFacts, where the test states each folder's attributes, children and
 * failures directly. Each walk reports through a ScriptedInteraction whose shown list records
 * every message box, so most tests also check that no box appeared. Where a box is expected, its
 * text is rebuilt by errorText from a description and the walk's location string.
 */
#include "FolderTree.h"
#include "ToldFacts.h"
#include "base/ErrorReport.h"
#include "base/RunError.h"
#include "filelist/AddAllInFolder.h"
#include "folders/AddFolder.h"
#include "support/ScriptedInteraction.h"
#include "support/TestEnvironment.h"
#include "support/TurnCounter.h"

#include <QCoreApplication>
#include <QEvent>
#include <QHash>
#include <QSet>
#include <QTest>
#include <chrono>
#include <climits>
#include <fcntl.h>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace orv;
using test::FolderTree;
using test::ScriptedInteraction;
using test::ToldFacts;
using namespace Qt::StringLiterals;

// QTest's addColumn and QFETCH can carry only registered types, so the data-driven tests need
// these two declarations to pass WalkRules and PathFlavour in their rows.
Q_DECLARE_METATYPE(orv::WalkRules)
Q_DECLARE_METATYPE(orv::PathFlavour)

namespace {

// This is the location text the walk's error box places between the description and "at line".
// errorText joins it to build the expected message.
const QString kWalkLocation =
    QStringLiteral("in Kelvorn2021/08/31.AddFolder.GetSubDirectories2016 ");

// The seed list is copied and then grown in place by GetSubDirectories, so the one list is both
// the input and the result. The default facts are the real file system with its own rules.
QStringList walked(const QStringList& seed, ScriptedInteraction& ui, bool recurse = true,
                   const FolderFacts& facts = systemFolderFacts()) {
    QStringList folders = seed;
    GetSubDirectories(folders, recurse, ui, nullptr, facts);
    return folders;
}

// The recursive walk on a thread of its own, waited for at most `limit`: a walk that loops fails
// its test in seconds instead of running into the framework's limit. A walk that overruns is left
// to run on its own (it holds all its state) until the program ends.
struct BoundedWalk {
    QStringList folders;
    ScriptedInteraction ui;
};
// Returns null when the walk is not finished within `limit`; otherwise it returns the shared
// state, whose folders hold the result.
std::shared_ptr<BoundedWalk> walkedWithin(std::chrono::seconds limit, const QStringList& seed) {
    // The thread co-owns this object through its captured shared_ptr. A walk that overruns
    // therefore keeps valid folders and ui after this function has returned and dropped its own
    // pointer.
    auto walk = std::make_shared<BoundedWalk>();
    walk->folders = seed;
    // The promise is shared for the same reason: a looping thread that ends late can still set it
    // after the future below is gone.
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> finished = done->get_future();
    // The thread is detached, so nothing joins it, and a walk that never ends cannot block the
    // test or its teardown.
    std::thread([walk, done] {
        GetSubDirectories(walk->folders, true, walk->ui, nullptr);
        done->set_value();
    }).detach();
    // wait_for reports timeout when set_value has not run within the limit. The caller then fails
    // its test on the null result.
    if (finished.wait_for(limit) != std::future_status::ready)
        return nullptr;
    return walk;
}

// stat follows symbolic links, so a folder reached through a link yields the same inode as its
// target. Paths that fail stat are left out, and the set merges duplicates, so its size counts
// distinct folders.
QSet<quint64> inodesOf(const QStringList& folders) {
    QSet<quint64> inodes;
    for (const QString& f : folders) {
        struct stat st {};
        if (::stat(QFile::encodeName(f).constData(), &st) == 0)
            inodes.insert(st.st_ino);
    }
    return inodes;
}

} // namespace

// QTest runs each private slot as a test function; a slot ending in _data supplies the rows that
// its namesake reads with QFETCH.
class TestAddFolder : public QObject {
    Q_OBJECT
private slots:
    // --- the walk on real trees -------------------------------------------------------------

    void walkGoesLevelByLevel() {
        // The tree holds 12 folders: the root, then A, B, C, D, then X, Y, Z, W, then deep and V,
        // then U. The deck file checks that files never enter the list.
        FolderTree t;
        for (const char* d : {"A/X/deep", "A/Y", "B/Z", "C", "D/W/V/U"})
            QVERIFY(t.mkdir(QString::fromLatin1(d)));
        QVERIFY(t.file(QStringLiteral("A/deck.pptx")));
        ScriptedInteraction ui;
        const QStringList result = walked({t.folder(QString())}, ui);
        // levelOrder is the tree's own breadth-first listing, so this checks both the members and
        // their order.
        QCOMPARE(result, t.levelOrder(QString()));
        QCOMPARE(result.size(), 12);
        // Depth never decreases along the list.
        for (qsizetype i = 1; i < result.size(); ++i)
            QVERIFY(result[i].count(u'/') >= result[i - 1].count(u'/'));
        QVERIFY(ui.shown.isEmpty());
    }

    // An empty seed stays empty, and a folder holding only a file yields just itself. The ui is
    // shared by both walks, so the final check covers both of them.
    void walkOfNothingAndOfALeaf() {
        ScriptedInteraction ui;
        QCOMPARE(walked({}, ui), QStringList());
        FolderTree t;
        QVERIFY(t.file(QStringLiteral("only-a-file.pptx")));
        QCOMPARE(walked({t.folder(QString())}, ui), QStringList{t.folder(QString())});
        QVERIFY(ui.shown.isEmpty());
    }

    void walkWithoutRecursionTakesChildrenOnly() {
        FolderTree t;
        QVERIFY(t.mkdir(QStringLiteral("A/X")));
        QVERIFY(t.mkdir(QStringLiteral("B")));
        ScriptedInteraction ui;
        // Without recursion, only the seed's direct children are added: root, A and B make 3, and
        // A/X is absent. The order of A and B is not checked.
        const QStringList result = walked({t.folder(QString())}, ui, false);
        QCOMPARE(result.size(), 3);
        QCOMPARE(result.first(), t.folder(QString()));
        QVERIFY(result.contains(t.folder(QStringLiteral("A"))));
        QVERIFY(result.contains(t.folder(QStringLiteral("B"))));
    }

    // Dot-named folders are walked like any others; levelOrder lists them too.
    void hiddenFoldersArePresent() {
        FolderTree t;
        QVERIFY(t.mkdir(QStringLiteral(".git/objects")));
        QVERIFY(t.mkdir(QStringLiteral(".config")));
        ScriptedInteraction ui;
        const QStringList result = walked({t.folder(QString())}, ui);
        QCOMPARE(result, t.levelOrder(QString()));
        QVERIFY(result.contains(t.folder(QStringLiteral(".git/objects"))));
    }

    void unlistableFolderLeavesWithoutMessage() {
        FolderTree t;
        QVERIFY(t.mkdir(QStringLiteral("Locked/Inner")));
        QVERIFY(t.mkdir(QStringLiteral("Open/Sub")));
        // Mode 0 makes Locked unlistable. Both walks run while the guard named nobody is alive,
        // and the block closes it before the checks.
        QVERIFY(t.chmod(QStringLiteral("Locked"), 0));
        ScriptedInteraction ui;
        QStringList result;
        QStringList lockedSeed;
        {
            test::Unprivileged nobody;
            result = walked({t.folder(QString())}, ui);
            lockedSeed = walked({t.folder(QStringLiteral("Locked"))}, ui);
        }
        // Locked is dropped from the list entirely, not merely left unentered. Seeded alone, it
        // leaves the result empty, and no box is shown in either case.
        QCOMPARE(result, (QStringList{t.folder(QString()), t.folder(QStringLiteral("Open")),
                                      t.folder(QStringLiteral("Open/Sub"))}));
        QCOMPARE(lockedSeed, QStringList());
        QVERIFY(ui.shown.isEmpty());
        // Restores the mode so that Locked is listable and writable again.
        QVERIFY(t.chmod(QStringLiteral("Locked"), 0755));
    }

    // The tree's seed has 11 children: the nine text names below and two byte names that are not
    // valid UTF-8. With default rules, 9 are present and 2 passed over. With Windows limits and
    // the system code page, 5 are present and 6 passed over: the 4 Windows forbids plus the 2 byte
    // names. With Windows-1252, 2 are present and 9 passed over, as the 3 Unicode names are added.
    // Descendants of a passed-over name are never entered, so they are neither present nor
    // counted.
    void unusableNamesAreMissingWithTheirDescendants_data() {
        QTest::addColumn<WalkRules>("rules");
        QTest::addColumn<QStringList>("present");
        QTest::addColumn<int>("passedOver");
        const QStringList everywhere{QStringLiteral("plain"), QStringLiteral("plain/below"),
                                     QStringLiteral("café"), QStringLiteral("café/below")};
        const QStringList unicode{QStringLiteral("it’s"), QStringLiteral("it’s/below"),
                                  QStringLiteral("€uro"), QStringLiteral("€uro/below"),
                                  QStringLiteral("日本"), QStringLiteral("日本/below")};
        const QStringList windowsForbids{
            QStringLiteral("tab\there"),  QStringLiteral("tab\there/below"),
            QStringLiteral("nel\u0085x"), QStringLiteral("nel\u0085x/below"),
            QStringLiteral("del\x7fx"),   QStringLiteral("del\x7fx/below"),
            QStringLiteral("what?"),      QStringLiteral("what?/below")};
        // Here every name is taken but one that is no valid text.
        QTest::newRow("this system") << WalkRules{} << everywhere + unicode + windowsForbids << 2;
        QTest::newRow("Windows limits, system code page")
            << WalkRules{PathFlavour::Windows, CodePage::System} << everywhere + unicode << 6;
        QTest::newRow("Windows limits, Windows-1252")
            << WalkRules{PathFlavour::Windows, CodePage::Windows1252} << everywhere << 9;
    }
    void unusableNamesAreMissingWithTheirDescendants() {
        QFETCH(WalkRules, rules);
        QFETCH(QStringList, present);
        QFETCH(int, passedOver);
        FolderTree t;
        for (const char* d : {"plain", "café", "it’s", "€uro", "日本", "tab\there", "nel\u0085x",
                              "del\x7fx", "what?"})
            QVERIFY(t.mkdir(QString::fromUtf8(d) + QStringLiteral("/below")));
        QVERIFY(t.mkdirBytes(QString(), QByteArray("latin1-\xe9t\xe9")));
        // Cut off at the end: no folder "plain" a second time.
        QVERIFY(t.mkdirBytes(QString(), QByteArray("plain\xe9")));
        ScriptedInteraction ui;
        PassedOver passed;
        QStringList result{t.folder(QString())};
        // The real file system is judged under the row's rules. The second WalkHooks member
        // records each child that is passed over, with its folder and reason.
        GetSubDirectories(result, true, ui, nullptr, SystemFolderFacts(rules),
                          WalkHooks{{}, &passed});
        QStringList expected{t.folder(QString())};
        for (const QString& p : present)
            expected.append(t.folder(p));
        // Equal sets plus equal sizes prove that no folder was added twice, while leaving order
        // unchecked.
        QCOMPARE(QSet<QString>(result.begin(), result.end()),
                 QSet<QString>(expected.begin(), expected.end()));
        QCOMPARE(result.size(), expected.size());
        QVERIFY(ui.shown.isEmpty());
        // All of them in the seed folder.
        QCOMPARE(passed.total(), passedOver);
        // Every record names the seed, because each screened name sits directly in the seed
        // folder.
        for (const PassedOver::Place& p : passed.places())
            QCOMPARE(p.folder, t.folder(QString()));
    }

    void longPathIsListedButNotEntered_data() {
        QTest::addColumn<PathFlavour>("limits");
        QTest::newRow("Windows limits") << PathFlavour::Windows;
        QTest::newRow("this system") << PathFlavour::Posix;
    }
    void longPathIsListedButNotEntered() {
        QFETCH(PathFlavour, limits);
        FolderTree t;
        // For a root of R characters, the name has 258 - R characters. The asserts below confirm
        // that folder() adds two characters, giving 260, and 259 for the name one shorter.
        const QString longName(258 - t.root().size(), u'n');
        QVERIFY(t.mkdir(longName + QStringLiteral("/deeper")));
        QVERIFY(t.mkdir(QStringLiteral("short/deeper")));
        QVERIFY(t.folder(longName).size() == 260);
        QVERIFY(t.folder(longName.chopped(1)).size() == 259);
        QVERIFY(t.mkdir(longName.chopped(1) + QStringLiteral("/deeper")));
        ScriptedInteraction ui;
        const QStringList result =
            walked({t.folder(QString())}, ui, true, SystemFolderFacts(WalkRules{limits}));
        // Under Windows limits, the 260-character folder is still listed but not entered, while
        // the 259-character one is entered. Under POSIX rules, both are entered.
        QVERIFY(result.contains(t.folder(longName)));
        // Windows's 260 characters are no limit here.
        QCOMPARE(result.contains(t.folder(longName + QStringLiteral("/deeper"))),
                 limits == PathFlavour::Posix);
        QVERIFY(result.contains(t.folder(longName.chopped(1) + QStringLiteral("/deeper"))));
        QVERIFY(result.contains(t.folder(QStringLiteral("short/deeper"))));
    }

    void pathsBeyondThisSystemsLimitArePassedOver() {
        // A chain of folders deeper than PATH_MAX, a deck at every level; made and removed
        // relative to open folders, since no full path reaches the bottom.
        FolderTree t;
        const QByteArray segment(250, 'd');
        // With a PATH_MAX of 4096, for example, each level adds 251 bytes, giving 16 + 2 = 18
        // levels. That is enough for the chain to run past the limit.
        const int levels = PATH_MAX / (segment.size() + 1) + 2;
        {
            // Every level is reached with openat relative to the previous descriptor, because no
            // single full path to the bottom would open. The loop stops early if a descriptor
            // fails, and at most two descriptors are open at once.
            int fd = ::open(QFile::encodeName(t.root()).constData(), O_PATH | O_DIRECTORY);
            for (int i = 0; i < levels && fd >= 0; ++i) {
                ::close(::openat(fd, "deck.pptx", O_WRONLY | O_CREAT, 0644));
                ::mkdirat(fd, segment.constData(), 0755);
                const int next = ::openat(fd, segment.constData(), O_PATH | O_DIRECTORY);
                ::close(fd);
                fd = next;
            }
            QVERIFY(fd >= 0);
            ::close(fd);
        }
        auto removeChain = [&] {
            // Recursion descends first, so each folder is emptied, both its deck and its
            // subfolder, before unlinkat with AT_REMOVEDIR removes it.
            std::function<void(int, int)> clear = [&](int fd, int depth) {
                const int sub = ::openat(fd, segment.constData(), O_RDONLY | O_DIRECTORY);
                if (sub >= 0) {
                    clear(sub, depth + 1);
                    ::close(sub);
                    ::unlinkat(fd, segment.constData(), AT_REMOVEDIR);
                }
                ::unlinkat(fd, "deck.pptx", 0);
            };
            const int top = ::open(QFile::encodeName(t.root()).constData(), O_RDONLY);
            clear(top, 0);
            ::close(top);
        };

        ScriptedInteraction ui;
        // The trap is handed to GatherFolderFiles with "in a test " as its location; any failure
        // it reports would appear in ui.shown.
        ErrorTrap trap(ui, nullptr, QStringLiteral("in a test "));
        PassedOver passed;
        const QStringList files = GatherFolderFiles(t.root(), QStringLiteral("pptx"), ui, nullptr,
                                                    &trap, WalkHooks{{}, &passed});
        // The chain is removed before any check, because a failing QVERIFY returns at once and
        // would leave the deep chain behind.
        removeChain();
        // Every deck whose path fits is taken, nothing fails, and the rest is told.
        QVERIFY2(ui.shown.isEmpty(), qPrintable(ui.messages().join(u'\n')));
        QVERIFY(files.size() >= levels - 2);
        for (const QString& f : files)
            QVERIFY(pathFits(f));
        // The deck one level below the last one taken would not fit. This shows the cut falls
        // exactly at the limit, not earlier.
        QVERIFY(!pathFits(files.last() + QLatin1Char('/') + QLatin1String(segment) +
                          QStringLiteral("/deck.pptx")));
        // Exactly one record is made: the first folder too long to enter. Nothing beneath it is
        // ever reached.
        QCOMPARE(passed.total(), 1);
        QCOMPARE(passed.places().first().reason, PassedOver::Reason::PathTooLong);
    }

    // Six real folders exist: the root, A, A1, B, Shared and Shared/Sub. The links reach several
    // of them twice and lead back to the seed, so a walk that follows links without remembering
    // folders would never end.
    void linksBackIntoTheTreeAreWalkedOnce() {
        FolderTree outside;
        QVERIFY(outside.mkdir(QStringLiteral("Shared/Sub")));
        FolderTree t;
        QVERIFY(t.mkdir(QStringLiteral("A/A1")));
        QVERIFY(t.mkdir(QStringLiteral("B")));
        QVERIFY(t.link(QStringLiteral("A/up"), QStringLiteral(".."))); // loop to the seed
        QVERIFY(t.link(QStringLiteral("B/home"), t.root()));           // a second one
        QVERIFY(t.link(QStringLiteral("A/A1/toB"), t.path(QStringLiteral("B")))); // two ways
        QVERIFY(t.link(QStringLiteral("B/toA"), t.path(QStringLiteral("A"))));    // to A and B
        QVERIFY(t.link(QStringLiteral("ext"), outside.path(QStringLiteral("Shared"))));
        QVERIFY(t.link(QStringLiteral("ext2"), outside.path(QStringLiteral("Shared"))));
        QVERIFY(outside.link(QStringLiteral("Shared/back"), t.root()));
        const auto walk = walkedWithin(std::chrono::seconds(20), {t.folder(QString())});
        QVERIFY2(walk, "the walk did not end within 20 seconds: the links make it loop");
        const QStringList& result = walk->folders;
        // Every folder once, whichever path reached it first.
        QCOMPARE(result.size(), 6);
        // Six entries with six distinct inodes means no folder appears twice, even under two
        // different paths.
        QCOMPARE(inodesOf(result).size(), 6);
        QCOMPARE(inodesOf(result),
                 inodesOf({t.root(), t.path(QStringLiteral("A")), t.path(QStringLiteral("A/A1")),
                           t.path(QStringLiteral("B")), outside.path(QStringLiteral("Shared")),
                           outside.path(QStringLiteral("Shared/Sub"))}));
        QCOMPARE(result.first(), t.folder(QString()));
        QVERIFY(walk->ui.shown.isEmpty());
    }

    void walkYieldsAtEachFolderChildAndAppend() {
        // F/{A/{X}, B}: entering F, A, B, X (4); children A, B, X seen (3); appends: X in the
        // children's walk, then A, B, X in F's (4).
        FolderTree t;
        QVERIFY(t.mkdir(QStringLiteral("A/X")));
        QVERIFY(t.mkdir(QStringLiteral("B")));
        ScriptedInteraction ui;
        // The counter counts from start() until counting is cleared, so only the walk's yields are
        // included. The existing comment derives the expected 11.
        test::TurnCounter counter;
        counter.start();
        walked({t.folder(QString())}, ui);
        counter.counting = false;
        QCOMPARE(counter.turns, 11);
        // Runs any events still pending after counting has stopped.
        QCoreApplication::processEvents();
    }

    // --- screens and failure regimes, with facts the test tells -------------------------------

    void attributeScreens_data() {
        QTest::addColumn<int>("attributes");
        QTest::addColumn<bool>("root");
        QTest::addColumn<bool>("present");
        // Per these rows, a non-root folder with 22 or 1046 is dropped together with its child
        // deep. Values 18, 54, 20 and 1040 are kept, and so is a folder with 22 that is a root.
        QTest::newRow("hidden system folder 22") << 22 << false << false;
        QTest::newRow("hidden system alias 1046") << 1046 << false << false;
        QTest::newRow("hidden 18") << 18 << false << true;
        QTest::newRow("archive hidden system 54") << 54 << false << true;
        QTest::newRow("system 20") << 20 << false << true;
        QTest::newRow("linked 1040") << 1040 << false << true;
        QTest::newRow("root with 22") << 22 << true << true;
    }
    void attributeScreens() {
        QFETCH(int, attributes);
        QFETCH(bool, root);
        QFETCH(bool, present);
        ToldFacts facts;
        facts.folders[QStringLiteral("/F/")].children = {QStringLiteral("A"), QStringLiteral("B")};
        // Aggregate order is attributes, root, then children; A gets the row's values and one
        // child, deep.
        facts.folders[QStringLiteral("/F/A/")] = {attributes, root, {QStringLiteral("deep")}};
        facts.folders[QStringLiteral("/F/A/deep/")] = {};
        facts.folders[QStringLiteral("/F/B/")] = {};
        ScriptedInteraction ui;
        // When A is kept, the walk goes level by level: F, then A and B, then A's child deep.
        const QStringList result = walked({QStringLiteral("/F/")}, ui, true, facts);
        if (present)
            QCOMPARE(result, (QStringList{QStringLiteral("/F/"), QStringLiteral("/F/A/"),
                                          QStringLiteral("/F/B/"), QStringLiteral("/F/A/deep/")}));
        else
            QCOMPARE(result, (QStringList{QStringLiteral("/F/"), QStringLiteral("/F/B/")}));
        QVERIFY(ui.shown.isEmpty());
    }

    // The same screen is applied to the seed. A non-root seed with 22 stays in the list but is not
    // walked, while a root seed, or a plain folder with 16, is walked.
    void seedScreens_data() {
        QTest::addColumn<int>("attributes");
        QTest::addColumn<bool>("root");
        QTest::addColumn<QStringList>("expected");
        const QStringList walkedSeed{QStringLiteral("/R/"), QStringLiteral("/R/A/")};
        QTest::newRow("drive root with 22 is walked") << 22 << true << walkedSeed;
        QTest::newRow("folder with 22 stays, unwalked")
            << 22 << false << QStringList{QStringLiteral("/R/")};
        QTest::newRow("plain folder") << 16 << false << walkedSeed;
    }
    void seedScreens() {
        QFETCH(int, attributes);
        QFETCH(bool, root);
        QFETCH(QStringList, expected);
        ToldFacts facts;
        facts.folders[QStringLiteral("/R/")] = {attributes, root, {QStringLiteral("A")}};
        facts.folders[QStringLiteral("/R/A/")] = {};
        ScriptedInteraction ui;
        QCOMPARE(walked({QStringLiteral("/R/")}, ui, true, facts), expected);
    }

    // Under POSIX rules, only the undecodable "bad" is passed over; "." and ".." are skipped
    // without a record. Under Windows limits, a?b, the 260-character name and "bad" are not taken.
    // The 259-character name is taken, but it counts as passed over because it is too long to
    // enter, making 4 in all.
    void childNameScreens_data() {
        QTest::addColumn<PathFlavour>("limits");
        QTest::addColumn<QStringList>("taken");
        QTest::addColumn<int>("passedOver");
        const QString long260(260, u'n');
        const QString long259(259, u'n');
        // Under Windows's limits the long name is taken but its path too long to enter.
        QTest::newRow("Windows limits")
            << PathFlavour::Windows << QStringList{long259, u"ok"_s} << 4;
        QTest::newRow("this system")
            << PathFlavour::Posix << QStringList{u"a?b"_s, long260, long259, u"ok"_s} << 1;
    }
    void childNameScreens() {
        QFETCH(PathFlavour, limits);
        QFETCH(QStringList, taken);
        QFETCH(int, passedOver);
        ToldFacts facts;
        facts.walkRules.limits = limits;
        const QString long260(260, u'n');
        const QString long259(259, u'n');
        facts.folders[QStringLiteral("/F/")].children = {
            QStringLiteral("."),  QStringLiteral(".."), QStringLiteral("a?b"), long260, long259,
            QStringLiteral("ok"), QStringLiteral("bad")};
        // forEachSubFolder reports these names as invalid text through its second argument.
        facts.undecodable = QStringList{QStringLiteral("bad")};
        // Every child gets a folder entry, so getFolder never fails, and only the walk's screens
        // decide what is taken.
        for (const QString& c : facts.folders[QStringLiteral("/F/")].children)
            facts.folders[QStringLiteral("/F/") + c + u'/'] = {};
        ScriptedInteraction ui;
        PassedOver passed;
        QStringList result{QStringLiteral("/F/")};
        GetSubDirectories(result, true, ui, nullptr, facts, WalkHooks{{}, &passed});
        QStringList expected{QStringLiteral("/F/")};
        for (const QString& c : taken)
            expected.append(QStringLiteral("/F/") + c + u'/');
        QCOMPARE(result, expected);
        // What was not taken was told, but for "." and "..".
        QCOMPARE(passed.total(), passedOver);
    }

    void pathLimitOfThisSystem() {
        // The longest path that opens has PATH_MAX - 1 bytes; a name of several bytes counts
        // in bytes.
        ToldFacts facts;
        facts.walkRules.limits = PathFlavour::Posix;
        const QString seed = QStringLiteral("/F/");
        // The seed plus the name plus the slash is PATH_MAX - 1 bytes. With 4096, the name has
        // 4091 characters and the path 4095 bytes.
        const QString fits(PATH_MAX - 1 - seed.size() - 1, u'n');
        // This name has the same 4091 characters, but é takes two bytes in UTF-8, so its path
        // reaches 4096 bytes and is one byte too long.
        const QString tooLong = QString(fits.size() - 1, u'n') + QStringLiteral("é");
        facts.folders[seed].children = {fits, tooLong};
        facts.folders[seed + fits + u'/'] = {};
        facts.folders[seed + tooLong + u'/'] = {};
        ScriptedInteraction ui;
        PassedOver passed;
        QStringList result{seed};
        GetSubDirectories(result, true, ui, nullptr, facts, WalkHooks{{}, &passed});
        QCOMPARE(result, (QStringList{seed, seed + fits + u'/'}));
        QCOMPARE(passed.places().size(), 1);
        QCOMPARE(passed.places().first().folder, seed);
        QCOMPARE(passed.places().first().reason, PassedOver::Reason::PathTooLong);
    }

    void listingFailuresAreSilent() {
        ToldFacts facts;
        auto& f = facts.folders;
        // Denied delivers d1 and then throws PermissionDenied, so d2 is never seen. Gone has a
        // default entry whose first getFolder throws PathNotFound. Broken delivers b1 and then
        // throws DeviceIo.
        f[QStringLiteral("/F/")].children = {QStringLiteral("Denied"), QStringLiteral("Gone"),
                                             QStringLiteral("Broken"), QStringLiteral("Fine")};
        // Denied: two children are seen before the listing is refused.
        f[QStringLiteral("/F/Denied/")] = {16, false, {QStringLiteral("d1"), QStringLiteral("d2")}};
        f[QStringLiteral("/F/Denied/")].listError = err::PermissionDenied;
        f[QStringLiteral("/F/Denied/")].listErrorAfter = 1;
        f[QStringLiteral("/F/Denied/d1/")] = {};
        f[QStringLiteral("/F/Gone/")].getError = err::PathNotFound;
        f[QStringLiteral("/F/Broken/")] = {16, false, {QStringLiteral("b1")}};
        f[QStringLiteral("/F/Broken/")].listError = err::DeviceIo;
        f[QStringLiteral("/F/Broken/")].listErrorAfter = 1;
        f[QStringLiteral("/F/Broken/b1/")] = {};
        f[QStringLiteral("/F/Fine/")] = {};
        ScriptedInteraction ui;
        const QStringList result = walked({QStringLiteral("/F/")}, ui, true, facts);
        // Per this list, Denied and Gone are dropped while Broken stays. The children delivered
        // before a failure, d1 and b1, are still walked. No message is shown for any of these
        // cases.
        QCOMPARE(result, (QStringList{QStringLiteral("/F/"), QStringLiteral("/F/Broken/"),
                                      QStringLiteral("/F/Fine/"), QStringLiteral("/F/Denied/d1/"),
                                      QStringLiteral("/F/Broken/b1/")}));
        QVERIFY(ui.shown.isEmpty());
    }

    void failuresOutsideTheListingShowTheWalksBox() {
        // Before the first folder is entered: the seed cannot be got hold of.
        ToldFacts facts;
        // getErrorFrom keeps its default of 1, so the very first getFolder on the seed throws.
        facts.folders[QStringLiteral("/F/")] = {16, false, {QStringLiteral("A")}};
        facts.folders[QStringLiteral("/F/")].getError = err::DeviceIo;
        ScriptedInteraction ui;
        QCOMPARE(walked({QStringLiteral("/F/")}, ui, true, facts),
                 QStringList{QStringLiteral("/F/")});
        // The first box carries the told failure. A second box follows, with the "Object variable
        // not set" text, and the seed stays as the only entry.
        QCOMPARE(ui.messages().size(), 2);
        QCOMPARE(ui.messages()[0], errorText(QStringLiteral("Told failure: /F/"), 112));
        QCOMPARE(ui.messages()[1], errorText(QStringLiteral("Object variable not set"), 116));
        QCOMPARE(ui.shown[0].caption, QStringLiteral("Application Error"));

        // After the descent: a child that fails when it is appended is reported at its line,
        // and the append runs as the then-branch of the failed test.
        ToldFacts later;
        later.folders[QStringLiteral("/F/")].children = {QStringLiteral("A"), QStringLiteral("B")};
        later.folders[QStringLiteral("/F/A/")] = {};
        later.folders[QStringLiteral("/F/A/")].getError = err::DeviceIo;
        // The first getFolder on A, during the descent, succeeds; the second one, when A is
        // appended, throws. A stays in the result and one box is shown.
        later.folders[QStringLiteral("/F/A/")].getErrorFrom = 2;
        later.folders[QStringLiteral("/F/B/")] = {};
        ScriptedInteraction ui2;
        QCOMPARE(
            walked({QStringLiteral("/F/")}, ui2, true, later),
            (QStringList{QStringLiteral("/F/"), QStringLiteral("/F/A/"), QStringLiteral("/F/B/")}));
        QCOMPARE(ui2.messages(),
                 QStringList{errorText(QStringLiteral("Told failure: /F/A/"), 158)});
    }

    // --- the name screen --------------------------------------------------------------------

    void unusableChars_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("system");
        QTest::addColumn<bool>("windows1252");
        // Spaces, the no-break space and Latin letters pass under both columns, and an empty name
        // is never flagged. Controls, 63, 127, 133, 159 and a lone surrogate are flagged under
        // both.
        QTest::newRow("empty") << QString() << false << false;
        QTest::newRow("plain") << QStringLiteral("Decks 2021") << false << false;
        QTest::newRow("control 1") << QStringLiteral("a\x01") << true << true;
        QTest::newRow("tab") << QStringLiteral("a\tb") << true << true;
        QTest::newRow("space 32") << QStringLiteral(" ") << false << false;
        QTest::newRow("question mark 63") << QStringLiteral("why?") << true << true;
        QTest::newRow("delete 127") << QStringLiteral("a\x7f") << true << true;
        QTest::newRow("C1 control 133") << QStringLiteral("a\u0085") << true << true;
        QTest::newRow("C1 control 159") << QStringLiteral("\u009f") << true << true;
        QTest::newRow("no-break space 160") << QStringLiteral("\u00a0") << false << false;
        QTest::newRow("e acute 233") << QStringLiteral("café") << false << false;
        QTest::newRow("y diaeresis 255") << QStringLiteral("\u00ff") << false << false;
        // Only the Windows-1252 column flags these. The first three have codes there between 128
        // and 159, per their row names. The last three lie outside the page, and AnsiCode maps
        // such characters to 63, as with ā.
        QTest::newRow("apostrophe 146") << QStringLiteral("it’s") << false << true;
        QTest::newRow("euro 128") << QStringLiteral("€") << false << true;
        QTest::newRow("dagger 134") << QStringLiteral("†") << false << true;
        QTest::newRow("outside 1252") << QStringLiteral("日本") << false << true;
        QTest::newRow("outside the BMP") << QStringLiteral("\U0001F600") << false << true;
        QTest::newRow("lone surrogate") << QString(QChar(0xD800)) << true << true;
    }
    void unusableChars() {
        QFETCH(QString, name);
        QFETCH(bool, system);
        QFETCH(bool, windows1252);
        QCOMPARE(HasUnusableChars(name), system);
        QCOMPARE(HasUnusableChars(name, CodePage::Windows1252), windows1252);
    }

    void windows1252Codes() {
        QCOMPARE(AnsiCode(U'’', CodePage::Windows1252), 146);
        QCOMPARE(AnsiCode(U'€', CodePage::Windows1252), 128);
        QCOMPARE(AnsiCode(U'é', CodePage::Windows1252), 233);
        QCOMPARE(AnsiCode(U'Ÿ', CodePage::Windows1252), 159);
        QCOMPARE(AnsiCode(U'ā', CodePage::Windows1252), 63);
        // Under the system code page, the code is the character's own code point.
        QCOMPARE(AnsiCode(U'’', CodePage::System), 0x2019);
    }

    // --- the one-folder listing -------------------------------------------------------------

    void listingShape_data() {
        QTest::addColumn<int>("matches");
        QTest::addColumn<int>("lower");
        QTest::addColumn<int>("upper");
        // With no match, the array runs from 0 to 0 and holds one empty string. With n matches, it
        // runs from 1 to n; the rows just past 100 and 150 show no cap or change in shape at those
        // sizes.
        QTest::newRow("none") << 0 << 0 << 0;
        QTest::newRow("one") << 1 << 1 << 1;
        QTest::newRow("100") << 100 << 1 << 100;
        QTest::newRow("101") << 101 << 1 << 101;
        QTest::newRow("150") << 150 << 1 << 150;
        QTest::newRow("151") << 151 << 1 << 151;
    }
    void listingShape() {
        QFETCH(int, matches);
        QFETCH(int, lower);
        QFETCH(int, upper);
        FolderTree t;
        QStringList made;
        for (int i = 0; i < matches; ++i) {
            made.append(QStringLiteral("deck%1.pptx").arg(i));
            QVERIFY(t.file(made.last()));
        }
        // The text file does not match *.pptx, so it must not change the bounds.
        QVERIFY(t.file(QStringLiteral("notes.txt")));
        const NameArray names = ListFilesInFolder(t.root(), QStringLiteral("*.pptx"));
        QCOMPARE(names.lowerBound(), lower);
        QCOMPARE(names.upperBound(), upper);
        if (matches == 0) {
            QCOMPARE(names.at(0), QString());
            return;
        }
        // In the file system's order.
        QStringList inOrder;
        // QDirIterator gives the file system's own order, which the array must keep unchanged.
        QDirIterator it(t.root(), {QStringLiteral("*.pptx")}, QDir::Files);
        while (it.hasNext()) {
            it.next();
            inOrder.append(it.fileName());
        }
        QCOMPARE(names.elements(), inOrder);
        QCOMPARE(names.at(1), inOrder.first());
        QCOMPARE(names.at(upper), inOrder.last());
    }

    void listingPatterns_data() {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QStringList>("expected");
        const QStringList pptx{QStringLiteral("deck.pptx"),   QStringLiteral("DECK2.PPTX"),
                               QStringLiteral("Deck3.PpTx"),  QStringLiteral(".hidden.pptx"),
                               QStringLiteral("~$lock.pptx"), QStringLiteral("link.pptx"),
                               QStringLiteral("Café.PPTX")};
        // Matching ignores case, so *.PPTX equals *.pptx. Dot names, links to files and a name
        // with no dot under *.* all match. The broken link, the link to a folder, the folder
        // sub.pptx and the two byte names never appear.
        QTest::newRow("*.*") << QStringLiteral("*.*")
                             << pptx + QStringList{QStringLiteral("README"),
                                                   QStringLiteral("deck.ppt"),
                                                   QStringLiteral("deck.pptx.bak")};
        QTest::newRow("*.pptx") << QStringLiteral("*.pptx") << pptx;
        QTest::newRow("*.PPTX") << QStringLiteral("*.PPTX") << pptx;
        QTest::newRow("d?ck*.*") << QStringLiteral("d?ck*.*")
                                 << QStringList{
                                        QStringLiteral("deck.pptx"), QStringLiteral("DECK2.PPTX"),
                                        QStringLiteral("Deck3.PpTx"), QStringLiteral("deck.ppt"),
                                        QStringLiteral("deck.pptx.bak")};
        QTest::newRow("*caf*") << QStringLiteral("*caf*")
                               << QStringList{QStringLiteral("Café.PPTX")};
        // A pattern containing a separator matches nothing.
        QTest::newRow("separator in pattern") << QStringLiteral("*./../*") << QStringList();
    }
    void listingPatterns() {
        QFETCH(QString, pattern);
        QFETCH(QStringList, expected);
        FolderTree t;
        for (const char* f : {"deck.pptx", "DECK2.PPTX", "Deck3.PpTx", ".hidden.pptx",
                              "~$lock.pptx", "README", "deck.ppt", "deck.pptx.bak", "Café.PPTX"})
            QVERIFY(t.file(QString::fromUtf8(f)));
        QVERIFY(t.file(QStringLiteral("sub.pptx/inside.pptx")));
        QVERIFY(t.link(QStringLiteral("link.pptx"), QStringLiteral("deck.pptx")));
        QVERIFY(t.link(QStringLiteral("broken.pptx"), QStringLiteral("missing.pptx")));
        QVERIFY(t.link(QStringLiteral("folderlink.pptx"), QStringLiteral("sub.pptx")));
        QVERIFY(t.fileBytes(QString(), QByteArray("latin1-caf\xe9.pptx")));
        QVERIFY(t.fileBytes(QString(), QByteArray("README\xe9"))); // no second "README"
        // Both forms of the folder path, as given by root() and by folder(), must give the same
        // names.
        for (const QString& folder : {t.root(), t.folder(QString())}) {
            QStringList names = ListFilesInFolder(folder, pattern).elements();
            // Removing empty strings drops the single empty entry a zero-match listing holds, so
            // the "separator" row compares equal to an empty list.
            names.removeAll(QString());
            names.sort();
            QStringList want = expected;
            want.sort();
            QCOMPARE(names, want);
        }
    }

    void listingFailsWhenTheFolderCannotBeListed() {
        FolderTree t;
        QVERIFY(t.file(QStringLiteral("Locked/deck.pptx")));
        QVERIFY(t.chmod(QStringLiteral("Locked"), 0));
        // Returns the RunError number the listing throws, or 0 if it lists without error.
        auto numberOf = [](const QString& folder) {
            try {
                ListFilesInFolder(folder, QStringLiteral("*.*"));
            } catch (const RunError& e) {
                return e.number();
            }
            return 0;
        };
        // A missing folder fails with PathNotFound, and an unreadable one, listed while the guard
        // is alive, fails with PermissionDenied.
        QCOMPARE(numberOf(t.path(QStringLiteral("Missing"))), err::PathNotFound);
        {
            test::Unprivileged nobody;
            QCOMPARE(numberOf(t.path(QStringLiteral("Locked"))), err::PermissionDenied);
        }
        QVERIFY(t.chmod(QStringLiteral("Locked"), 0755));
    }

private:
    // Builds the full box text: the description, CR LF, the walk's location, "at line" with the
    // given number, two CRs, then a fixed request line.
    static QString errorText(const QString& description, int line) {
        return description + QStringLiteral("\r\n") + kWalkLocation + QStringLiteral("at line ") +
               QString::number(line) +
               QStringLiteral("\r\rPlease email screenshot of this message to "
                              "support@velmora.example");
    }
};

// Creates a QCoreApplication without a GUI, which the event processing in the yield test needs.
QTEST_GUILESS_MAIN(TestAddFolder)
#include "tst_addfolder.moc"
