// "Start Converting" end to end: the real window offscreen, driving the real LibreOffice engine
// on decks the tests make themselves.
#include "engine/Engine.h"
#include "engine/EngineAutomation.h"
#include "engine/EngineOptions.h"
#include "engine/EnginePool.h"
#include "filelist/FileList.h"
#include "filelist/ListView.h"
#include "filelist/ResultSign.h"
#include "support/EngineFixtures.h"
#include "support/FakePlatform.h"
#include "support/OleFile.h"
#include "support/ScriptedInteraction.h"
#include "support/TestEnvironment.h"
#include "support/WindowFixture.h"
#include "window/MainWindow.h"
#include "window/ProgressBar.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHelpEvent>
#include <QImage>
#include <QLineEdit>
#include <QMap>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QToolTip>
#include <atomic>
#include <csignal>
#include <optional>

using namespace orv;
using namespace orv::test;
using namespace Qt::StringLiterals;

namespace {

// The window over the real engine, with scripted dialogs and a fake desktop. Each converting
// thread makes its own component with the same options; `engines` of them convert at once.
struct Window {
    TemporarySettings store;
    ScriptedInteraction ui;
    FakePlatform platform;
    EngineAutomation automation;
    std::unique_ptr<MainWindow> form;

    explicit Window(const QString& desktop, EngineOptions options = testEngineOptions(),
                    int engines = 1)
        : automation(options) {
        platform.desktop = desktop;
        auto make = [options]() -> std::unique_ptr<Automation> {
            return std::make_unique<EngineAutomation>(options);
        };
        form = std::make_unique<MainWindow>(Services{ui, automation, platform, make, engines});
    }
    bool load() {
        const bool ok = form->load();
        ui.clear();
        return ok;
    }
    template <class T> T* control(const char* name) const {
        return form->findChild<T*>(QLatin1String(name));
    }
    void click() { QTest::mouseClick(control<QPushButton>("PushButton7"), Qt::LeftButton); }
    // Presses "Start Converting" and waits until the run has ended.
    void press() {
        click();
        waitForRunEnd(*form);
    }
};

// What the progress bar showed while the run was under way, one entry per change.
struct ProgressWatch {
    QStringList seen;
    QSet<qint64> engines; // engine processes seen while the run yielded
    QTimer timer;
    explicit ProgressWatch(MainWindow& form) {
        timer.setInterval(0);
        QObject::connect(&timer, &QTimer::timeout, [this, &form] {
            for (qint64 pid : engineProcessesOf(QCoreApplication::applicationPid()))
                engines.insert(pid);
            if (!form.isConverting())
                return; // the run shows its progress only while it runs
            const QString now =
                QString::number(form.progressBar()->value()) + u' ' + form.progressBar()->text();
            if (seen.isEmpty() || seen.last() != now)
                seen << now;
        });
        timer.start();
    }
};

// Holds a converting thread inside a chosen call until the test lets it go: the way to make files
// end in an order of the test's choosing. The wait is bounded, so a test that never lets go
// fails instead of hanging.
struct Gate {
    std::atomic<bool> open{false};
    void wait() {
        for (int i = 0; i < 6000 && !open; ++i)
            QThread::msleep(10);
    }
};

// Engine options under which the open of `deck` waits until `gate` opens.
EngineOptions holdingTheOpenOf(const QString& deck, const std::shared_ptr<Gate>& gate) {
    EngineOptions options = testEngineOptions();
    options.beforeCall = [gate, open = u"Cannot open "_s + deck](Engine&, const QString& call) {
        if (call == open)
            gate->wait();
    };
    return options;
}

// The result texts of the entries, "<file name>: <result>", in list order.
QStringList resultsOf(const FileList& list) {
    QStringList out;
    for (int p = 1; p <= list.count(); ++p)
        out << QFileInfo(list.text(p)).fileName() + u": "_s + list.result(p).text;
    return out;
}

// The pixels of `image` close to `colour`.
int pixelsNear(const QImage& image, const QColor& colour) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (qAbs(c.red() - colour.red()) + qAbs(c.green() - colour.green()) +
                    qAbs(c.blue() - colour.blue()) <
                40)
                ++n;
        }
    return n;
}

// Waits (bounded) until `done` holds, letting the window's events run.
bool waitFor(const std::function<bool()>& done, int limitMs = 60000) {
    QDeadlineTimer deadline(limitMs);
    while (!done() && !deadline.hasExpired())
        QTest::qWait(10);
    return done();
}

} // namespace

class TestConvertWindow : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    DeckFixtures m_fix;
    const QStringList m_names{u"Q1.pptx"_s, u"Quarter 2 #final.pptx"_s, u"Q3.PPTX"_s};

    // Fresh copies of the three decks in `name`.
    QStringList sources(const QString& name) {
        QStringList paths;
        for (const QString& n : m_names) {
            paths << makeFolder(m_dir, name) + u'/' + n;
            QFile::copy(m_fix.deck, paths.last());
        }
        return paths;
    }

private slots:
    void initTestCase() {
        EnginePool pool(testEngineOptions());
        const std::shared_ptr<Engine> engine = pool.start();
        m_fix = makeDeckFixtures(*engine, makeFolder(m_dir, u"fixtures"_s));
    }

    void cleanupTestCase() {
        QCOMPARE(engineProcessesOf(QCoreApplication::applicationPid()), QList<qint64>());
    }

    void convertsEveryDeckUnderEachOption_data() {
        QTest::addColumn<bool>("beside");
        QTest::addColumn<QString>("separator");
        QTest::newRow("folder with final separator") << false << u"/"_s;
        QTest::newRow("folder without final separator") << false << QString();
        QTest::newRow("beside the originals") << true << QString();
    }
    void convertsEveryDeckUnderEachOption() {
        QFETCH(bool, beside);
        QFETCH(QString, separator);
        const QString tag = QString::fromLatin1(QTest::currentDataTag());
        const QStringList decks = sources(tag + u"/in"_s);
        const QString out = makeFolder(m_dir, tag + u"/out"_s);
        std::optional<Window> w;
        w.emplace(m_dir.path());
        QVERIFY(w->load());
        for (const QString& d : decks)
            w->form->fileList().add(d);
        w->control<QLineEdit>("Text1")->setText(out + separator);
        if (beside)
            QTest::mouseClick(w->control<QRadioButton>("Option2"), Qt::LeftButton);

        QStringList atDone;
        w->ui.onShow = [&](const Shown&) {
            atDone << QString::number(w->form->progressBar()->value())
                   << w->form->progressBar()->text() << QString::number(w->form->mousePointer());
        };
        ProgressWatch watch(*w->form);
        w->press();

        QCOMPARE(w->ui.messages(), QStringList{u"Done."_s});
        QCOMPARE(atDone, (QStringList{u"0"_s, u"Progress Bar"_s, u"0"_s}));
        QCOMPARE(watch.seen, (QStringList{u"33 Processing: Q1.pptx"_s,
                                          u"66 Processing: Quarter 2 #final.pptx"_s,
                                          u"100 Processing: Q3.PPTX"_s}));
        const QString target = beside ? QFileInfo(decks[0]).path() : out;
        for (const QString& name : {u"Q1.ppt"_s, u"Quarter 2 #final.ppt"_s, u"Q3.ppt"_s})
            QVERIFY2(isPowerPoint97(target + u'/' + name), qPrintable(target + u'/' + name));
        // The sources are untouched and nothing else was written.
        for (const QString& d : decks)
            QCOMPARE(readAll(d), readAll(m_fix.deck));
        QCOMPARE(folderListing(target).size(), beside ? 6 : 3);
        // One warm engine, the one the start-up check started, served every file; none is left
        // once the window is gone.
        QCOMPARE(watch.engines.size(), 1);
        w.reset();
        QCOMPARE(engineProcessesOf(QCoreApplication::applicationPid()), QList<qint64>());
    }

    void addedEntriesCountButWaitAndASecondPressDoesNothing() {
        const QStringList decks = sources(u"during/in"_s);
        const QString out = makeFolder(m_dir, u"during/out"_s);
        Window w(out);
        QVERIFY(w.load());
        w.form->fileList().add(decks[0]);
        w.form->fileList().add(decks[1]);
        bool stillConverting = false;
        QTimer::singleShot(0, [&] {
            w.form->fileList().add(decks[2]);
            w.form->fileList().add(decks[0]);
            w.click();
            stillConverting = w.form->isConverting();
        });
        ProgressWatch watch(*w.form);
        w.press();

        QVERIFY(stillConverting);
        QCOMPARE(w.ui.messages(), QStringList{u"Done."_s});
        QCOMPARE(watch.seen, (QStringList{u"50 Processing: Q1.pptx"_s,
                                          u"50 Processing: Quarter 2 #final.pptx"_s}));
        QCOMPARE(folderListing(out), (QStringList{u"Q1.ppt"_s, u"Quarter 2 #final.ppt"_s}));
        QVERIFY(!w.form->isConverting());
    }

    void aDeckThatFailsLetsTheNextConvert() {
        const QString in = makeFolder(m_dir, u"failing/in"_s);
        const QString out = makeFolder(m_dir, u"failing/out"_s);
        const QString broken = in + u"/broken.pptx"_s;
        const QString good = in + u"/good.pptx"_s;
        QVERIFY(QFile::copy(m_fix.corruptZip, broken));
        QVERIFY(QFile::copy(m_fix.deck, good));
        std::optional<Window> w;
        w.emplace(out);
        QVERIFY(w->load());
        w->form->fileList().add(broken);
        w->form->fileList().add(good);
        w->press();

        const QStringList messages = w->ui.messages();
        QCOMPARE(messages.size(), 3);
        const QString location = u"in Quarnet2021/08/31.PowerPoint1.DoItByFile at line "_s;
        QVERIFY2(messages[0].contains(broken), qPrintable(messages[0]));
        QVERIFY(messages[0].contains(location + u"106\r\r"_s));
        QVERIFY(messages[1].contains(location + u"126\r\r"_s));
        QCOMPARE(messages[2], u"Done."_s);
        QCOMPARE(folderListing(out), QStringList{u"good.ppt"_s});
        QVERIFY(isPowerPoint97(out + u"/good.ppt"_s));
        w.reset();
        QCOMPARE(engineProcessesOf(QCoreApplication::applicationPid()), QList<qint64>());
    }

    void aDeckThatCrashesOrHangsTheEngineFailsAlone_data() {
        QTest::addColumn<bool>("hangs");
        QTest::newRow("crash") << false;
        QTest::newRow("hang") << true;
    }
    void aDeckThatCrashesOrHangsTheEngineFailsAlone() {
        QFETCH(bool, hangs);
        const QString tag = QString::fromLatin1(QTest::currentDataTag());
        const QStringList decks = sources(u"faulty-"_s + tag + u"/in"_s);
        const QString out = makeFolder(m_dir, u"faulty-"_s + tag + u"/out"_s);
        // The engine fails on cue while it opens the middle deck: killed, or stopped until its
        // time limit has passed.
        EngineOptions options = testEngineOptions();
        options.openLimit = std::chrono::seconds(3);
        const QString faulty = u"Cannot open "_s + decks[1];
        auto openedIn = std::make_shared<QMap<QString, qint64>>(); // deck -> engine process
        options.beforeCall = [faulty, hangs, openedIn](Engine& engine, const QString& call) {
            if (call.startsWith(u"Cannot open "_s))
                openedIn->insert(call.mid(12), engine.pid());
            if (call == faulty)
                engine.signal(hangs ? SIGSTOP : SIGKILL);
        };
        std::optional<Window> w;
        w.emplace(out, options);
        QVERIFY(w->load());
        for (const QString& d : decks)
            w->form->fileList().add(d);
        w->press();

        const QStringList messages = w->ui.messages();
        QCOMPARE(messages.size(), 3);
        const QString location = u"in Quarnet2021/08/31.PowerPoint1.DoItByFile at line "_s;
        const QString why = hangs ? u"the engine did not finish within 3 seconds and was stopped"_s
                                  : u"the engine stopped unexpectedly"_s;
        QVERIFY2(messages[0].startsWith(faulty + u": "_s + why + u"\r\n"_s),
                 qPrintable(messages[0]));
        QVERIFY(messages[0].contains(location + u"106\r\r"_s));
        QVERIFY(messages[1].contains(location + u"126\r\r"_s));
        QCOMPARE(messages[2], u"Done."_s);
        // The decks before and after it converted, the last in a fresh engine.
        QCOMPARE(folderListing(out), (QStringList{u"Q1.ppt"_s, u"Q3.ppt"_s}));
        QVERIFY(isPowerPoint97(out + u"/Q3.ppt"_s));
        QCOMPARE(openedIn->value(decks[1]), openedIn->value(decks[0]));
        QVERIFY(openedIn->value(decks[2]) != openedIn->value(decks[0]));
        w.reset();
        QCOMPARE(engineProcessesOf(QCoreApplication::applicationPid()), QList<qint64>());
    }

    void twoEnginesEndOutOfOrderAndAFailureLetsTheOthersGoOn() {
        const QString in = makeFolder(m_dir, u"order/in"_s);
        const QString out = makeFolder(m_dir, u"order/out"_s);
        QStringList decks{in + u"/a.pptx"_s, in + u"/b.pptx"_s, in + u"/c.pptx"_s};
        QVERIFY(QFile::copy(m_fix.deck, decks[0]));
        QVERIFY(QFile::copy(m_fix.corruptZip, decks[1]));
        QVERIFY(QFile::copy(m_fix.deck, decks[2]));
        // The first deck waits until the last one has its result: they end in reverse order.
        auto gate = std::make_shared<Gate>();
        const EngineOptions options = holdingTheOpenOf(decks[0], gate);
        std::optional<Window> w;
        w.emplace(out, options, 2);
        QVERIFY(w->load());
        for (const QString& d : decks)
            w->form->fileList().add(d);
        FileList& list = w->form->fileList();
        QStringList endedInOrder;
        QObject::connect(&list, &QAbstractItemModel::dataChanged, [&](const QModelIndex& i) {
            if (i.column() == 1) {
                endedInOrder << QFileInfo(list.text(i.row() + 1)).fileName();
                gate->open = endedInOrder.contains(u"c.pptx"_s);
            }
        });
        // The failing deck's boxes come up while the first deck is still converting.
        QStringList whileBoxShown;
        w->ui.onShow = [&](const Shown& shown) {
            if (shown.caption == u"Application Error"_s)
                whileBoxShown << QString::number(w->form->isConverting()) +
                                     QString::number(QFile::exists(out + u"/a.ppt"_s));
        };
        ProgressWatch watch(*w->form);
        w->press();

        QCOMPARE(endedInOrder, (QStringList{u"b.pptx"_s, u"c.pptx"_s, u"a.pptx"_s}));
        QCOMPARE(whileBoxShown, (QStringList{u"10"_s, u"10"_s}));
        const QStringList messages = w->ui.messages();
        QCOMPARE(messages.size(), 3);
        const QString location = u"in Quarnet2021/08/31.PowerPoint1.DoItByFile at line "_s;
        QVERIFY2(messages[0].contains(decks[1]), qPrintable(messages[0]));
        QVERIFY(messages[0].contains(location + u"106\r\r"_s));
        QVERIFY(messages[1].contains(location + u"126\r\r"_s));
        QCOMPARE(messages[2], u"Done."_s);
        // Each result stands beside its own entry, in a second column.
        QCOMPARE(list.columnCount(), 2);
        QCOMPARE(list.headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(),
                 u"PowerPoint File(s)"_s);
        QCOMPARE(list.headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(), u"Result"_s);
        const QStringList results = resultsOf(list);
        QCOMPARE(results[0], u"a.pptx: Converted to "_s + out + u"/a.ppt"_s);
        QVERIFY2(results[1].startsWith(u"b.pptx: Failed: Cannot open "_s + decks[1]),
                 qPrintable(results[1]));
        QCOMPARE(results[2], u"c.pptx: Converted to "_s + out + u"/c.ppt"_s);
        const QString why = list.data(list.index(1, 1), Qt::ToolTipRole).toString();
        QVERIFY2(why.contains(u"\nLine 106: Cannot open "_s) && why.contains(u"\nLine 126: "_s),
                 qPrintable(why));
        QCOMPARE(folderListing(out), (QStringList{u"a.ppt"_s, u"c.ppt"_s}));
        QVERIFY(isPowerPoint97(out + u"/a.ppt"_s));
        QVERIFY(isPowerPoint97(out + u"/c.ppt"_s));
        // The bar followed the files as they started, in list order; two engines worked.
        QCOMPARE(watch.seen, (QStringList{u"33 Processing: a.pptx"_s, u"66 Processing: b.pptx"_s,
                                          u"100 Processing: c.pptx"_s}));
        QCOMPARE(watch.engines.size(), 2);
        w.reset();
        QCOMPARE(engineProcessesOf(QCoreApplication::applicationPid()), QList<qint64>());
    }

    void resultsStayWithTheirEntriesWhenTheListIsEdited() {
        const QString in = makeFolder(m_dir, u"edited/in"_s);
        const QString out = makeFolder(m_dir, u"edited/out"_s);
        QStringList decks;
        for (const QString& n : {u"a"_s, u"b"_s, u"c"_s, u"d"_s}) {
            decks << in + u'/' + n + u".pptx"_s;
            QVERIFY(QFile::copy(m_fix.deck, decks.last()));
        }
        auto gate = std::make_shared<Gate>();
        const EngineOptions options = holdingTheOpenOf(decks[0], gate);
        std::optional<Window> w;
        w.emplace(out, options, 1);
        QVERIFY(w->load());
        w->form->show();
        QVERIFY(QTest::qWaitForWindowExposed(w->form.get()));
        FileList& list = w->form->fileList();
        for (const QString& d : decks)
            list.add(d);
        ListView* view = w->form->listView();
        QWidget* viewport = view->viewport();
        auto row = [&](int p) { return view->visualRect(list.index(p - 1, 0)).center(); };
        auto names = [&] {
            QStringList n;
            for (const QString& e : list.entries())
                n << QFileInfo(e).baseName();
            return n.join(QString());
        };

        ProgressWatch watch(*w->form);
        w->click();
        // While the first deck converts: b is dragged down to d's place, and c is taken out.
        QVERIFY(w->form->isConverting());
        QTest::mousePress(viewport, Qt::LeftButton, {}, row(2));
        QTest::mouseMove(viewport, row(4));
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, row(4));
        QCOMPARE(names(), u"adcb"_s);
        list.remove(3);
        QCOMPARE(names(), u"adb"_s);
        gate->open = true;
        QVERIFY(waitForRunEnd(*w->form));

        QCOMPARE(w->ui.messages(), QStringList{u"Done."_s});
        // Entries are read when their turn comes; the fourth turn finds no entry.
        QCOMPARE(watch.seen, (QStringList{u"25 Processing: a.pptx"_s, u"66 Processing: d.pptx"_s,
                                          u"100 Processing: b.pptx"_s}));
        QCOMPARE(resultsOf(list), (QStringList{u"a.pptx: Converted to "_s + out + u"/a.ppt"_s,
                                               u"d.pptx: Converted to "_s + out + u"/d.ppt"_s,
                                               u"b.pptx: Converted to "_s + out + u"/b.ppt"_s}));
        QCOMPARE(folderListing(out), (QStringList{u"a.ppt"_s, u"b.ppt"_s, u"d.ppt"_s}));

        // A result moves with its entry when entries are dragged, goes with an entry removed,
        // and a new entry has none.
        QTest::mousePress(viewport, Qt::LeftButton, {}, row(1));
        QTest::mouseMove(viewport, row(3));
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, row(3));
        QCOMPARE(names(), u"bda"_s);
        list.remove(2);
        list.add(decks[2]);
        QCOMPARE(resultsOf(list),
                 (QStringList{u"b.pptx: Converted to "_s + out + u"/b.ppt"_s,
                              u"a.pptx: Converted to "_s + out + u"/a.ppt"_s, u"c.pptx: "_s}));
        QCOMPARE(list.data(list.index(1, 1), Qt::ToolTipRole).toString(),
                 u"Converted to "_s + out + u"/a.ppt"_s);
        // "Clear List" takes the results with the entries; the list has its one column again.
        QTest::mouseClick(w->control<QPushButton>("PushButton1"), Qt::LeftButton);
        QCOMPARE(list.count(), 0);
        QCOMPARE(list.columnCount(), 1);
        list.add(decks[0]);
        QCOMPARE(list.result(1).text, QString());
        w.reset();
        QCOMPARE(engineProcessesOf(QCoreApplication::applicationPid()), QList<qint64>());
    }

    // What a user sees of a finished run without hovering: each entry's word and sign in the
    // Result column beside the file name of a long path, the counts on the bar once "Done." has
    // been answered, and F8 or a click to the failures and why.
    void aFinishedRunReadsAtAGlance() {
        const QString deep = u"glance/home/alex/Department of Regional Sales and Marketing "
                             "Communications/2024 Quarterly Reviews and Planning Sessions"_s;
        const QString in = makeFolder(m_dir, deep);
        const QString out = makeFolder(m_dir, u"glance/out"_s);
        const QString teamA = makeFolder(m_dir, deep + u"/team a"_s);
        const QString teamB = makeFolder(m_dir, deep + u"/team b"_s);
        const QStringList decks{in + u"/Quarter three review.pptx"_s, in + u"/broken deck.pptx"_s,
                                teamA + u"/summary.pptx"_s, teamB + u"/summary.pptx"_s,
                                in + u"/empty deck.pptx"_s};
        const QStringList made{m_fix.deck, m_fix.corruptZip, m_fix.deck, m_fix.deck,
                               m_fix.emptyFile};
        for (qsizetype i = 0; i < decks.size(); ++i)
            QVERIFY(QFile::copy(made[i], decks[i]));

        std::optional<Window> w;
        w.emplace(out);
        QVERIFY(w->load());
        w->form->show();
        QVERIFY(QTest::qWaitForWindowExposed(w->form.get()));
        FileList& list = w->form->fileList();
        for (const QString& d : decks)
            list.add(d);
        QString barAtDone;
        w->ui.onShow = [&](const Shown& shown) {
            if (shown.text == u"Done."_s)
                barAtDone = w->form->progressBar()->text();
        };
        w->press();
        QCOMPARE(w->ui.messages().last(), u"Done."_s);
        QCOMPARE(barAtDone, u"Progress Bar"_s);
        QCOMPARE(w->form->progressBar()->text(),
                 u"3 converted, 2 failed (F8 in the list shows the next failed file)"_s);

        // The window does not check its results for losses (orvalis-convert --verify does):
        // such an outcome is handed to it as a checking run reports it.
        const QString lossy = in + u"/fills.pptx"_s;
        list.add(lossy);
        FileOutcome withLosses;
        withLosses.source = lossy;
        withLosses.output = out + u"/fills.ppt"_s;
        withLosses.losses = {u"slide 1: the text of 1 shape became part of a picture"_s};
        w->form->entryDone(list.key(6), withLosses);

        ListView* view = w->form->listView();
        view->selectNothing();
        QTest::qWait(20);
        const QList<ResultKind> kinds{ResultKind::Converted, ResultKind::Failed,
                                      ResultKind::Converted, ResultKind::Renamed,
                                      ResultKind::Failed,    ResultKind::Lossy};
        const QStringList words{u"Converted"_s, u"Failed"_s, u"Converted"_s,
                                u"Renamed"_s,   u"Failed"_s, u"Losses"_s};
        const QFontMetrics fm(view->font());
        const int result = list.resultColumnShown();
        QCOMPARE(result, 1);
        // Both columns lie within the visible width of the list at the window's designed size.
        QCOMPARE(w->form->size(), w->form->minimumSize());
        QVERIFY(view->columnViewportPosition(result) + view->columnWidth(result) <=
                view->viewport()->width());
        for (int p = 1; p <= list.count(); ++p) {
            const QString path = list.text(p);
            const QString name = QFileInfo(path).fileName();
            // The word as painted, whole, and the sign of its outcome beside it.
            QCOMPARE(view->shownText(p, result), words[p - 1]);
            const QModelIndex cell = list.index(p - 1, result);
            const QImage image = view->viewport()->grab(view->visualRect(cell)).toImage();
            for (ResultKind k : kinds) {
                const int pixels = pixelsNear(image, resultSignColour(k));
                if (k == kinds[p - 1])
                    QVERIFY2(pixels > 20, qPrintable(name + u" shows no sign"_s));
                else
                    QVERIFY2(pixels < 3, qPrintable(name + u" shows another sign"_s));
            }
            // The path gives way in its middle; the file name shows whole and it all fits.
            const QString shownPath = view->shownText(p, 0);
            QVERIFY2(shownPath.endsWith(u'/' + name), qPrintable(shownPath));
            QVERIFY2(shownPath.contains(QChar(0x2026)), qPrintable(shownPath));
            QVERIFY(fm.horizontalAdvance(shownPath) <= view->columnWidth(0));
            // The whole path is the tooltip of the shortened one.
            const QRect pathCell = view->visualRect(list.index(p - 1, 0));
            QHelpEvent tip(QEvent::ToolTip, pathCell.center(),
                           view->viewport()->mapToGlobal(pathCell.center()));
            QCoreApplication::sendEvent(view->viewport(), &tip);
            QCOMPARE(QToolTip::text(), path);
        }
        QVERIFY2(list.result(2).details.startsWith(u"Failed: "_s),
                 qPrintable(list.result(2).details));
        QVERIFY(list.result(2).details.contains(decks[1]));

        // F8 steps through the failed entries, from the top again after the last, and shows why.
        const QList<int> failedSteps{2, 5, 2};
        for (int expected : failedSteps) {
            QTest::keyClick(view, Qt::Key_F8);
            QCOMPARE(view->selectedPosition(), expected);
            QCOMPARE(QToolTip::text(), list.result(expected).details);
        }
        // A click on a result shows its whole text.
        QToolTip::hideText();
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                          view->visualRect(list.index(5, result)).center());
        QCOMPARE(QToolTip::text(), list.result(6).details);
        QVERIFY(QToolTip::text().contains(u"became part of a picture"_s));

        if (const QString shot = qEnvironmentVariable("ORVALIS_SCREENSHOT"); !shot.isEmpty()) {
            view->selectPosition(2);
            QTest::qWait(200);
            QImage image = w->form->screen()->grabWindow(w->form->winId()).toImage();
            if (image.isNull() || image.width() < 10)
                image = w->form->grab().toImage();
            QVERIFY(image.save(shot));
        }

        // Made larger, the list takes the room: the file column widens, the results stay in
        // view, and the window does not go below its designed size.
        const int fileWidth = view->columnWidth(0);
        w->form->resize(w->form->width() + 300, w->form->height() + 200);
        QTest::qWait(20);
        QCOMPARE(view->columnWidth(0), fileWidth + 300);
        QVERIFY(view->columnViewportPosition(result) + view->columnWidth(result) <=
                view->viewport()->width());
        w->form->resize(100, 100);
        QCOMPARE(w->form->size(), w->form->minimumSize());

        // "Clear List" takes the counts with the results.
        QTest::mouseClick(w->control<QPushButton>("PushButton1"), Qt::LeftButton);
        QCOMPARE(w->form->progressBar()->text(), u"Progress Bar"_s);
        w.reset();
        QCOMPARE(engineProcessesOf(QCoreApplication::applicationPid()), QList<qint64>());
    }

    void closingTheWindowEndsTheFilesInProgress() {
        const QStringList decks = sources(u"closing/in"_s);
        const QString out = makeFolder(m_dir, u"closing/out"_s);
        // Both engines stop while they save, their temporary files written in part.
        auto saving = std::make_shared<std::atomic<int>>(0);
        EngineOptions options = testEngineOptions();
        options.saveLimit = std::chrono::seconds(60);
        options.beforeCall = [saving](Engine& engine, const QString& call) {
            if (call.startsWith(u"Cannot save "_s)) {
                engine.signal(SIGSTOP);
                ++*saving;
            }
        };
        std::optional<Window> w;
        w.emplace(out, options, 2);
        QVERIFY(w->load());
        for (const QString& d : decks)
            w->form->fileList().add(d);
        w->click();
        QVERIFY2(waitFor([&] { return *saving == 2; }), "the engines did not begin to save");
        QVERIFY(!engineProcessesOf(QCoreApplication::applicationPid()).isEmpty());
        QCOMPARE(folderListing(out).filter(u".~orvalis-"_s).size(), 2);

        QVERIFY(w->form->close());
        QVERIFY(w->form->unloaded());
        // The close ended both files at once: no engine is left, nothing was written, no box
        // came up and the third file never started.
        QCOMPARE(engineProcessesOf(QCoreApplication::applicationPid()), QList<qint64>());
        QCOMPARE(folderListing(out), QStringList());
        QCOMPARE(w->ui.messages(), QStringList());
        QCOMPARE(w->form->progressBar()->text(), u"Processing: Quarter 2 #final.pptx"_s);
        QTest::qWait(50);
        QCOMPARE(w->ui.messages(), QStringList());
        w.reset();
        QCOMPARE(folderListing(out), QStringList());
    }
};

QTEST_MAIN(TestConvertWindow)
#include "tst_convertwindow.moc"
