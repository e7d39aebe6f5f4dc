/*
 * Checks the main window's start-up through WindowFixture: each test writes settings, sets
 * platform or engine fakes, or puts files in the program folder, then calls load() and inspects
 * controls, stored settings and the dialogs the scripted interaction recorded. Settings and files
 * must be in place before load(), because load() reads them. The two helpers read a setting with a
 * sentinel for absence and pull the reported location out of error boxes. The engine start is
 * checked apart from load(): it runs only after the window is shown. The application title rule is
 * checked on its own through appTitleFor.
 */
#include "base/AppInfo.h"
#include "base/ErrorReport.h"
#include "base/Settings.h"
#include "filelist/FileList.h"
#include "filelist/ListView.h"
#include "folders/PathHelpers.h"
#include "support/WindowFixture.h"
#include "window/Platform.h"
#include "window/Startup.h"

#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>

using namespace orv;
using namespace Qt::StringLiterals;
using test::Shown;
using test::WindowFixture;

namespace {

// Sentinel that stored() returns for an absent key, so a key stored as an empty string can be told
// apart from one that was never written.
const QString kMissing = QStringLiteral("<missing>");

// Returns the stored value for key, or kMissing when the store has no entry for it.
QString stored(const char* key) {
    return readSetting(QLatin1String(key), kMissing);
}

QStringList errorLinesShown(const test::ScriptedInteraction& ui) {
    QStringList lines;
    for (const Shown& s : ui.shown)
        if (s.kind == Shown::Kind::Message && s.caption == kErrorCaption)
            lines << s.text.section(QStringLiteral("at line "), 1).section(QLatin1Char('\r'), 0, 0);
    return lines;
}

} // namespace

class TestStartup : public QObject {
    Q_OBJECT
private slots:
    // The app title is global state that load() reads, so it is reset before every test function.
    void init() { setAppTitle(kDisplayName); }

    // With an empty store, the output folder comes from the platform desktop plus a trailing slash
    // and is written to the store at once, with no dialog shown.
    void firstStartWithEmptyStore() {
        WindowFixture f;
        f.platform.desktop = QStringLiteral("/home/tester/Desktop");
        QVERIFY(f.load());

        QCOMPARE(f.ui.shown.size(), 0);
        auto* outputFolder = f.control<QLineEdit>("Text1");
        QCOMPARE(outputFolder->text(), QStringLiteral("/home/tester/Desktop/"));
        QCOMPARE(stored("Text1"), QStringLiteral("/home/tester/Desktop/"));
        QVERIFY(f.control<QRadioButton>("Option1")->isChecked());
        QVERIFY(!f.control<QRadioButton>("Option2")->isChecked());
        QVERIFY(f.control<QFrame>("Frame1")->isEnabled());
        // m_saveToFolderOption was on already, so no click behaviour ran and nothing else was
        // stored.
        QCOMPARE(stored("Option1"), kMissing);
        QCOMPARE(stored("Option2"), kMissing);

        // load() applies the title, the icon, the global app title and the single-column file
        // list.
        QCOMPARE(f.form->windowTitle(), QStringLiteral("Orvalis"));
        QCOMPARE(f.form->windowIcon().availableSizes().size(), 4);
        QCOMPARE(orv::appTitle(), QStringLiteral("Orvalis"));
        ListView* list = f.form->listView();
        QCOMPARE(list->model()->columnCount(), 1);
        QCOMPARE(list->model()->headerData(0, Qt::Horizontal).toString(),
                 QStringLiteral("PowerPoint File(s)"));
        // Compared through the form's own twips conversion, not as a fixed pixel count.
        QCOMPARE(list->columnWidth(0), f.form->twips(7000));
        QVERIFY(!list->header()->isHidden());
        QCOMPARE(f.form->fileList().count(), 0);
        // load() prepares the window but does not show it.
        QVERIFY(!f.form->isVisible());
    }

    // Rows map stored Option1/Option2 strings to the resulting checked states and to what the
    // store holds afterwards. Option1 is on by default, so "1/0", "-1/0" and "True/False" switch
    // nothing on and leave the stored strings as written. "0/1" and "True/True" switch Option2 on,
    // whose click rewrites both as "False"/"True". In "False/False" neither is switched on, so
    // both stay off.
    void storedOptions_data() {
        QTest::addColumn<QString>("saveToFolder");
        QTest::addColumn<QString>("saveBeside");
        QTest::addColumn<bool>("on1");
        QTest::addColumn<bool>("on2");
        QTest::addColumn<QString>("stored1");
        QTest::addColumn<QString>("stored2");
        // Switching a button on runs its click behaviour, which stores both states.
        QTest::newRow("False/True") << "False"
                                    << "True" << false << true << "False"
                                    << "True";
        QTest::newRow("False/False") << "False"
                                     << "False" << false << false << "False"
                                     << "False";
        QTest::newRow("True/True: the later wins") << "True"
                                                   << "True" << false << true << "False"
                                                   << "True";
        QTest::newRow("True/False") << "True"
                                    << "False" << true << false << "True"
                                    << "False";
        QTest::newRow("1/0") << "1"
                             << "0" << true << false << "1"
                             << "0";
        QTest::newRow("-1/0") << "-1"
                              << "0" << true << false << "-1"
                              << "0";
        QTest::newRow("0/1") << "0"
                             << "1" << false << true << "False"
                             << "True";
    }
    // The output folder controls are enabled only while Option1 is on; Text1 keeps its stored path
    // in every row.
    void storedOptions() {
        QFETCH(QString, saveToFolder);
        QFETCH(QString, saveBeside);
        QFETCH(bool, on1);
        QFETCH(bool, on2);
        QFETCH(QString, stored1);
        QFETCH(QString, stored2);
        WindowFixture f;
        writeSetting(QStringLiteral("Option1"), saveToFolder);
        writeSetting(QStringLiteral("Option2"), saveBeside);
        writeSetting(QStringLiteral("Text1"), QStringLiteral("/srv/out/"));
        QVERIFY(f.load());

        QCOMPARE(f.ui.shown.size(), 0);
        QCOMPARE(f.control<QRadioButton>("Option1")->isChecked(), on1);
        QCOMPARE(f.control<QRadioButton>("Option2")->isChecked(), on2);
        QCOMPARE(f.control<QFrame>("Frame1")->isEnabled(), on1);
        QCOMPARE(f.control<QLineEdit>("Text1")->isEnabled(), on1);
        QCOMPARE(f.control<QPushButton>("PushButton5")->isEnabled(), on1);
        QCOMPARE(f.control<QLineEdit>("Text1")->text(), QStringLiteral("/srv/out/"));
        QCOMPARE(stored("Option1"), stored1);
        QCOMPARE(stored("Option2"), stored2);
    }

    // Rows give the stored pair with one unreadable value and the location expected after "at line
    // ". "Option1 yes" keeps Option1 at its default on. In "Option2 maybe", Option1 was already
    // turned off by "False", so both buttons end off and the frame is disabled.
    void unreadableOptionIsReportedAtItsLine_data() {
        QTest::addColumn<QString>("saveToFolder");
        QTest::addColumn<QString>("saveBeside");
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("on1");
        QTest::addColumn<bool>("frameEnabled");
        QTest::newRow("Option1 yes") << "yes"
                                     << "0"
                                     << "134" << true << true;
        QTest::newRow("Option2 maybe") << "False"
                                       << "maybe"
                                       << "136" << false << false;
    }
    // Exactly one box is expected: its text names the Form_Load location followed by the row's
    // value, with the exclamation icon.
    void unreadableOptionIsReportedAtItsLine() {
        QFETCH(QString, saveToFolder);
        QFETCH(QString, saveBeside);
        QFETCH(QString, line);
        QFETCH(bool, on1);
        QFETCH(bool, frameEnabled);
        WindowFixture f;
        writeSetting(QStringLiteral("Option1"), saveToFolder);
        writeSetting(QStringLiteral("Option2"), saveBeside);
        QVERIFY(f.load());

        QCOMPARE(errorLinesShown(f.ui), QStringList{line});
        QCOMPARE(f.ui.shown.size(), 1);
        QVERIFY(
            f.ui.shown[0].text.contains(test::formLocation("Form_Load") + u"at line "_s + line));
        QCOMPARE(f.ui.shown[0].icon, MsgIcon::Exclamation);
        // The failed assignment leaves the option as it was; the start-up goes on.
        QCOMPARE(f.control<QRadioButton>("Option1")->isChecked(), on1);
        QVERIFY(!f.control<QRadioButton>("Option2")->isChecked());
        QCOMPARE(f.control<QFrame>("Frame1")->isEnabled(), frameEnabled);
    }

    // An empty stored output folder is a value, not an absence, so it is neither replaced with the
    // desktop nor rewritten.
    void outputFolderStoredEmptyStaysEmpty() {
        WindowFixture f;
        writeSetting(QStringLiteral("Text1"), QString());
        QVERIFY(f.load());
        QCOMPARE(f.ui.shown.size(), 0);
        QCOMPARE(f.control<QLineEdit>("Text1")->text(), QString());
        QCOMPARE(stored("Text1"), QString());
    }

    // With the fake desktop cleared, the error is reported at "132" under "Application Error", and
    // load() still returns true.
    void undeterminableDesktopIsReportedAtLine132() {
        WindowFixture f;
        f.platform.desktop.clear();
        writeSetting(QStringLiteral("Text1"), QStringLiteral("/srv/stored/"));
        QVERIFY(f.load());

        QCOMPARE(errorLinesShown(f.ui), QStringList{QStringLiteral("132")});
        QCOMPARE(f.ui.shown[0].caption, QStringLiteral("Application Error"));
        // The step failed before the store was read: the stored folder is not applied.
        QCOMPARE(f.control<QLineEdit>("Text1")->text(), QString());
        QCOMPARE(stored("Text1"), QStringLiteral("/srv/stored/"));
        QVERIFY(f.control<QRadioButton>("Option1")->isChecked());
        QVERIFY(f.control<QFrame>("Frame1")->isEnabled());
    }

    // Rows: an optional XDG_DESKTOP_DIR entry, a folder to create under the temporary home, and
    // the folder expected, where an empty value means the home folder itself. Without an entry,
    // Desktop is used only if it exists. In "own name, missing" the entry names Bureau but only
    // Desktop exists, and the home folder is expected rather than Desktop.
    void defaultOutputFolderExists_data() {
        QTest::addColumn<QString>("desktopEntry"); // XDG_DESKTOP_DIR in user-dirs.dirs, or ""
        QTest::addColumn<QString>("made");         // folder made below the home folder, or ""
        QTest::addColumn<QString>("expected");     // below the home folder
        QTest::newRow("Desktop exists") << ""
                                        << "Desktop"
                                        << "Desktop";
        QTest::newRow("no Desktop") << ""
                                    << ""
                                    << "";
        QTest::newRow("own name, exists") << "$HOME/Bureau"
                                          << "Bureau"
                                          << "Bureau";
        QTest::newRow("own name, missing") << "$HOME/Bureau"
                                           << "Desktop"
                                           << "";
    }
    // Builds the window by hand with the real DesktopPlatform, so the desktop folder is resolved
    // from HOME and XDG_CONFIG_HOME pointed at a temporary home.
    void defaultOutputFolderExists() {
        QFETCH(QString, desktopEntry);
        QFETCH(QString, made);
        QFETCH(QString, expected);
        QTemporaryDir home;
        const QString config = home.filePath(u".config"_s);
        QVERIFY(QDir().mkpath(config));
        if (!desktopEntry.isEmpty())
            QVERIFY(test::writeFile(config + u"/user-dirs.dirs"_s,
                                    "XDG_DESKTOP_DIR=\"" + desktopEntry.toUtf8() + "\"\n"));
        if (!made.isEmpty())
            QVERIFY(QDir().mkpath(home.filePath(made)));
        // Saved so they can be put back before any check that could end the test early.
        const QByteArray oldHome = qgetenv("HOME");
        const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
        qputenv("HOME", QFile::encodeName(home.path()));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(config));

        test::TemporarySettings store;
        test::ScriptedInteraction ui;
        test::FakeAutomation automation;
        DesktopPlatform platform;
        MainWindow form(Services{ui, automation, platform});
        // The result and the field text are read while the environment is still redirected.
        const bool loaded = form.load();
        const QString outputFolder = form.findChild<QLineEdit*>(u"Text1"_s)->text();
        qputenv("HOME", oldHome);
        qputenv("XDG_CONFIG_HOME", oldConfig);

        QVERIFY(loaded);
        QCOMPARE(errorLinesShown(ui), QStringList());
        // E.g. the "no Desktop" row expects the temporary home path followed by '/'.
        const QString want = expected.isEmpty() ? home.path() : home.filePath(expected);
        QCOMPARE(outputFolder, want + u'/');
        // The chosen folder must also exist on disk.
        QVERIFY(IsFolder(outputFolder));
    }

    // Rows: the state of HAND-M.CUR and of x/o.cjs in the program folder, the error locations
    // expected, and whether the hand cursor is set. An unreadable cursor is reported at "104" and
    // a dangling skin at "100". A shipped cursor still loads when the skin fails.
    void filesBesideTheProgram_data() {
        QTest::addColumn<QString>("cursorFile"); // "", "shipped", "garbage"
        QTest::addColumn<QString>("skinFile");   // "", "shipped", "dangling"
        QTest::addColumn<QStringList>("errorLines");
        QTest::addColumn<bool>("handImage");
        QTest::newRow("neither") << ""
                                 << "" << QStringList() << false;
        QTest::newRow("both") << "shipped"
                              << "shipped" << QStringList() << true;
        QTest::newRow("unreadable cursor") << "garbage"
                                           << "" << QStringList{u"104"_s} << false;
        QTest::newRow("unreadable skin") << "shipped"
                                         << "dangling" << QStringList{u"100"_s} << true;
    }
    // Files are placed in the program folder before load(); copyShippedFile supplies the real
    // shipped files.
    void filesBesideTheProgram() {
        QFETCH(QString, cursorFile);
        QFETCH(QString, skinFile);
        QFETCH(QStringList, errorLines);
        QFETCH(bool, handImage);
        WindowFixture f;
        const QString folder = f.platform.programFolder();
        if (cursorFile == QLatin1String("shipped"))
            QVERIFY(f.platform.copyShippedFile(QStringLiteral("HAND-M.CUR")));
        if (cursorFile == QLatin1String("garbage"))
            QVERIFY(test::writeFile(folder + u"/HAND-M.CUR"_s, "not a cursor at all"));
        if (skinFile == QLatin1String("shipped"))
            QVERIFY(f.platform.copyShippedFile(QStringLiteral("x/o.cjs")));
        // A link whose target does not exist: the skin is present by name but cannot be read.
        if (skinFile == QLatin1String("dangling")) {
            QVERIFY(QDir().mkpath(folder + u"/x"_s));
            QVERIFY(QFile::link(folder + u"/x/gone.cjs"_s, folder + u"/x/o.cjs"_s));
        }
        QVERIFY(f.load());

        QCOMPARE(errorLinesShown(f.ui), errorLines);
        // A readable skin becomes the form's style sheet exactly as stored; in every other case
        // the style sheet stays empty.
        if (skinFile == QLatin1String("shipped")) {
            QFile skin(folder + u"/x/o.cjs"_s);
            QVERIFY(skin.open(QIODevice::ReadOnly));
            QCOMPARE(f.form->styleSheet(), QString::fromUtf8(skin.readAll()));
        } else {
            QCOMPARE(f.form->styleSheet(), QString());
        }
        if (handImage) {
            // A bitmap cursor with the shipped file's hot spot; without the file, the plain arrow
            // stays.
            QCOMPARE(f.form->mouseIcon().shape(), Qt::BitmapCursor);
            QCOMPARE(f.form->mouseIcon().hotSpot(), QPoint(12, 1));
        } else {
            QCOMPARE(f.form->mouseIcon().shape(), Qt::ArrowCursor);
        }
        // The rest of the start-up ran.
        QCOMPARE(f.form->listView()->model()->columnCount(), 1);
        QVERIFY(f.control<QRadioButton>("Option1")->isChecked());
    }

    // With the engine unable to start, load() returns false, but only after the title, the list,
    // the output folder, the settings and the option controls are done. The onShow snapshot, taken
    // while the notice is up, shows this.
    void missingEngineEndsAfterAllOtherSteps() {
        WindowFixture f;
        f.automation.setCannotStart(true);
        f.platform.desktop = QStringLiteral("/home/tester/Desktop");
        writeSetting(QStringLiteral("Option2"), QStringLiteral("True"));
        QStringList stateWhenShown;
        // Runs as the interaction shows the notice, so it records state as of that moment rather
        // than after load() returns.
        f.ui.onShow = [&](const Shown&) {
            stateWhenShown << f.form->windowTitle()
                           << QString::number(f.form->listView()->model()->columnCount())
                           << f.control<QLineEdit>("Text1")->text() << stored("Text1")
                           << stored("Option2")
                           << (f.control<QFrame>("Frame1")->isEnabled() ? u"enabled"_s
                                                                        : u"disabled"_s);
        };
        QVERIFY(!f.load());

        QCOMPARE(f.ui.shown.size(), 1);
        const Shown& box = f.ui.shown[0];
        // The notice text is matched exactly, including its \r\n line breaks, with the app title
        // as caption, an OK button and no icon.
        QCOMPARE(box.text, QStringLiteral("LibreOffice Impress is not installed on this computer. "
                                          "You need to have it installed to use this software "
                                          "without error.\r\n\r\nInstall the Debian package "
                                          "libreoffice-impress-nogui (or libreoffice-impress)."));
        QCOMPARE(box.caption, QStringLiteral("Orvalis"));
        QCOMPARE(box.buttons, MsgButtons::Ok);
        QCOMPARE(box.icon, MsgIcon::None);
        QCOMPARE(stateWhenShown,
                 (QStringList{u"Orvalis"_s, u"1"_s, u"/home/tester/Desktop/"_s,
                              u"/home/tester/Desktop/"_s, u"True"_s, u"disabled"_s}));
        // Telling a missing engine is a look at its files: nothing was started.
        QCOMPARE(f.automation.calls(), QStringList());
        QVERIFY(!f.form->isVisible());
    }

    // An installed engine is started once the window shows; the window does not wait for it.
    // One that cannot start is reported with its reason, and the program ends.
    void engineIsStartedOnceTheWindowShows_data() {
        // An empty failure string means the fake engine starts.
        QTest::addColumn<QString>("startFailure");
        QTest::newRow("starts") << QString();
        QTest::newRow("cannot start") << u"Cannot prepare a profile for the engine: Permission "
                                         u"denied: /home/tester/.cache/orvalis/engine"_s;
    }
    // load() makes no engine call; the check starts only after show() and an exposed window. A
    // failure shows one notice containing the reason, then hides and unloads the window.
    void engineIsStartedOnceTheWindowShows() {
        QFETCH(QString, startFailure);
        WindowFixture f;
        f.automation.setStartFailure(startFailure);
        QVERIFY(f.load());
        QCOMPARE(f.automation.calls(), QStringList());
        f.form->show();
        QVERIFY(QTest::qWaitForWindowExposed(f.form.get()));
        f.form->checkEngineStarts();
        // Queued behind the check on the same thread: once it is here, the check has ended.
        bool checked = false;
        // The returned function runs behind the check on the same worker, so checked turning true
        // means the check has finished.
        f.form->workers().onFirstLater([&](Automation&) { return [&] { checked = true; }; });
        if (startFailure.isEmpty()) {
            QTRY_VERIFY(checked);
            // The application object is released at once, without any further call.
            QCOMPARE(f.automation.calls(), QStringList{u"CreateObject PowerPoint.Application"_s});
            // No engine object is left running after a successful check.
            QCOMPARE(f.automation.running(), 0);
            QCOMPARE(f.ui.shown.size(), 0);
            QVERIFY(f.form->isVisible());
            QVERIFY(!f.form->unloaded());
            return;
        }
        QTRY_COMPARE(f.ui.shown.size(), 1);
        QCOMPARE(f.automation.calls(), QStringList{u"CreateObject PowerPoint.Application"_s});
        const Shown& box = f.ui.shown[0];
        QCOMPARE(box.text, QStringLiteral("LibreOffice Impress is installed on this computer but "
                                          "cannot be started:\r\n\r\n") +
                               startFailure);
        QCOMPARE(box.caption, QStringLiteral("Orvalis"));
        QCOMPARE(box.buttons, MsgButtons::Ok);
        QCOMPARE(box.icon, MsgIcon::None);
        QVERIFY(!f.form->isVisible());
        QVERIFY(f.form->unloaded());
    }

    // Rows force the random draw: only 7 opens the home page. The neighbours 6 and 8 and the ends
    // 1 and 100 do not.
    void homePageOnOneStartInAHundred_data() {
        QTest::addColumn<int>("draw");
        QTest::addColumn<bool>("opened");
        QTest::newRow("7") << 7 << true;
        QTest::newRow("1") << 1 << false;
        QTest::newRow("6") << 6 << false;
        QTest::newRow("8") << 8 << false;
        QTest::newRow("100") << 100 << false;
    }
    // forceDraw fixes the draw. Opening the page is recorded as an OpenUrl entry and never as a
    // message box.
    void homePageOnOneStartInAHundred() {
        QFETCH(int, draw);
        QFETCH(bool, opened);
        WindowFixture f;
        f.platform.forceDraw(draw);
        QVERIFY(f.load());
        const QList<Shown> urls = f.ui.ofKind(Shown::Kind::OpenUrl);
        QCOMPARE(urls.size(), opened ? 1 : 0);
        if (opened)
            QCOMPARE(urls[0].url, QUrl(kHomePage));
        QCOMPARE(f.ui.messages().size(), 0);
    }

    // appTitleFor always drops the last word of a multi-word name, then keeps dropping words while
    // the result is longer than 40 characters. "Orvalis Batch Converter for Presentations" (41)
    // loses one word and becomes 27 characters. The "Velmora" name goes 51 → 44 → 34. "... 2021 X"
    // goes 42 → 40 and stops. A single word is never cut: the last row keeps 44 characters.
    void appTitleIsCutWordByWord_data() {
        QTest::addColumn<QString>("displayName");
        QTest::addColumn<QString>("title");
        QTest::newRow("one word") << "Orvalis"
                                  << "Orvalis";
        QTest::newRow("short, several words: the last word always goes")
            << "Orvalis Batch Converter"
            << "Orvalis Batch";
        QTest::newRow("41 characters") << "Orvalis Batch Converter for Presentations"
                                       << "Orvalis Batch Converter for";
        QTest::newRow("cut word by word to 40")
            << "Velmora Orvalis Presentation Batch Converter Deluxe"
            << "Velmora Orvalis Presentation Batch";
        QTest::newRow("exactly 40 after the first cut")
            << "Orvalis Presentation Batch Convertr 2021 X"
            << "Orvalis Presentation Batch Convertr 2021";
        QTest::newRow("nothing left to cut") << "Supercalifragilisticexpialidocious-x-x-x-x-x tail"
                                             << "Supercalifragilisticexpialidocious-x-x-x-x-x";
    }
    void appTitleIsCutWordByWord() {
        QFETCH(QString, displayName);
        QFETCH(QString, title);
        QCOMPARE(appTitleFor(displayName), title);
    }
};

// QTEST_MAIN creates the full application object that the widget tests need.
QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
