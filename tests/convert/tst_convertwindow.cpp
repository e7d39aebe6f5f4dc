// "Start Converting" end to end: the real window offscreen, driving the real LibreOffice engine
// on decks the tests make themselves.
#include "convert/Engine.h"
#include "convert/EngineAutomation.h"
#include "convert/EngineOptions.h"
#include "convert/EnginePool.h"
#include "filelist/FileList.h"
#include "shell/Form1.h"
#include "shell/ProgressBar.h"
#include "support/EngineFixtures.h"
#include "support/FakePlatform.h"
#include "support/OleFile.h"
#include "support/ScriptedInteraction.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMap>
#include <QPushButton>
#include <QRadioButton>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <csignal>
#include <optional>

using namespace orv;
using namespace orv::test;
using namespace Qt::StringLiterals;

namespace {

// The window over the real engine, with scripted dialogs and a fake desktop.
struct Window {
    TemporarySettings store;
    ScriptedInteraction ui;
    FakePlatform platform;
    EngineAutomation automation;
    std::unique_ptr<Form1> form;

    explicit Window(const QString& desktop, EngineOptions options = testEngineOptions())
        : automation(std::move(options)) {
        platform.desktop = desktop;
        form = std::make_unique<Form1>(Services{ui, automation, platform});
    }
    bool load() {
        const bool ok = form->Form_Load();
        ui.clear();
        return ok;
    }
    template <class T> T* control(const char* name) const {
        return form->findChild<T*>(QLatin1String(name));
    }
    void press() { QTest::mouseClick(control<QPushButton>("PushButton7"), Qt::LeftButton); }
};

// What the progress bar showed each time the run yielded, one entry per change.
struct ProgressWatch {
    QStringList seen;
    QSet<qint64> engines; // engine processes seen while the run yielded
    QTimer timer;
    explicit ProgressWatch(Form1& form) {
        timer.setInterval(0);
        QObject::connect(&timer, &QTimer::timeout, [this, &form] {
            for (qint64 pid : engineProcessesOf(QCoreApplication::applicationPid()))
                engines.insert(pid);
            const QString now =
                QString::number(form.progressBar()->value()) + u' ' + form.progressBar()->text();
            if (seen.isEmpty() || seen.last() != now)
                seen << now;
        });
        timer.start();
    }
};

} // namespace

class TestConvertWindow : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    DeckFixtures m_fix;
    const QStringList m_names{u"Q1.pptx"_s, u"Quarter 2 #final.pptx"_s, u"Q3.PPTX"_s};

    QString folder(const QString& name) {
        const QString path = m_dir.filePath(name);
        QDir().mkpath(path);
        return path;
    }

    // Fresh copies of the three decks in `name`.
    QStringList sources(const QString& name) {
        QStringList paths;
        for (const QString& n : m_names) {
            paths << folder(name) + u'/' + n;
            QFile::copy(m_fix.deck, paths.last());
        }
        return paths;
    }

private slots:
    void initTestCase() {
        EnginePool pool(testEngineOptions());
        const std::shared_ptr<Engine> engine = pool.start();
        m_fix = makeDeckFixtures(*engine, folder(u"fixtures"_s));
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
        const QString out = folder(tag + u"/out"_s);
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
        const QString out = folder(u"during/out"_s);
        Window w(out);
        QVERIFY(w.load());
        w.form->fileList().add(decks[0]);
        w.form->fileList().add(decks[1]);
        bool stillConverting = false;
        QTimer::singleShot(0, [&] {
            w.form->fileList().add(decks[2]);
            w.form->fileList().add(decks[0]);
            w.press();
            stillConverting = w.form->Converting();
        });
        ProgressWatch watch(*w.form);
        w.press();

        QVERIFY(stillConverting);
        QCOMPARE(w.ui.messages(), QStringList{u"Done."_s});
        QCOMPARE(watch.seen, (QStringList{u"50 Processing: Q1.pptx"_s,
                                          u"50 Processing: Quarter 2 #final.pptx"_s}));
        QCOMPARE(folderListing(out), (QStringList{u"Q1.ppt"_s, u"Quarter 2 #final.ppt"_s}));
        QVERIFY(!w.form->Converting());
    }

    void aDeckThatFailsLetsTheNextConvert() {
        const QString in = folder(u"failing/in"_s);
        const QString out = folder(u"failing/out"_s);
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
        const QString out = folder(u"faulty-"_s + tag + u"/out"_s);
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
};

QTEST_MAIN(TestConvertWindow)
#include "tst_convertwindow.moc"
