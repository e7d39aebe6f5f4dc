// The window program's command line, run as a user would run it over ssh: without a display.
#include "window/WindowArguments.h"

#include <QFile>
#include <QProcess>
#include <QTest>

using namespace orv;
using namespace Qt::StringLiterals;

namespace {

// Outcome of one run of the program. exitCode stays -1 when the run timed out and was killed, and
// is -2 when the program crashed.
struct Run {
    int exitCode = -1;
    QString out;
    QString err;
};

// The built program with the display variables taken out of its environment and `extra` put in.
Run runWindowProgram(const QStringList& arguments, const QStringList& extra = {}) {
    // The display variables are removed first, so the program sees no display unless `extra` adds
    // one. Each extra entry is split at its first '=', and the value keeps any later '='.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const QString& name : {u"DISPLAY"_s, u"WAYLAND_DISPLAY"_s, u"QT_QPA_PLATFORM"_s})
        env.remove(name);
    for (const QString& assignment : extra)
        env.insert(assignment.section(u'=', 0, 0), assignment.section(u'=', 1));
    QProcess p;
    p.setProcessEnvironment(env);
    // A null standard input keeps the program from waiting for input.
    p.setStandardInputFile(QProcess::nullDevice());
    // The built program is found through ORVALIS_PROGRAM_DIR, which must be set in the test
    // environment.
    p.start(qEnvironmentVariable("ORVALIS_PROGRAM_DIR") + u"/orvalis"_s, arguments);
    Run r;
    // After 60 seconds the process is killed and reaped, and the default Run with -1 is returned.
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished();
        return r;
    }
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
    r.out = QString::fromLocal8Bit(p.readAllStandardOutput());
    r.err = QString::fromLocal8Bit(p.readAllStandardError());
    return r;
}

// An X display number that nothing serves here.
QString unservedDisplay() {
    // Counts up from 97 until no X socket file exists for that number and returns it as ":n".
    for (int n = 97;; ++n)
        if (!QFile::exists(u"/tmp/.X11-unix/X%1"_s.arg(n)))
            return u":%1"_s.arg(n);
}

} // namespace

class TestWindowArguments : public QObject {
    Q_OBJECT
private slots:
    // Rows: no options opens the window; the first of --help/-h/--version/-V decides, Qt's own
    // options such as "-style fusion" are passed over, and nothing after "--" counts.
    void actions_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("action");
        QTest::newRow("none") << QStringList() << int(WindowAction::Window);
        QTest::newRow("--help") << QStringList{u"--help"_s} << int(WindowAction::Help);
        QTest::newRow("-h") << QStringList{u"-h"_s} << int(WindowAction::Help);
        QTest::newRow("--version") << QStringList{u"--version"_s} << int(WindowAction::Version);
        QTest::newRow("-V after Qt's own options")
            << QStringList{u"-style"_s, u"fusion"_s, u"-V"_s} << int(WindowAction::Version);
        QTest::newRow("the first decides")
            << QStringList{u"--version"_s, u"--help"_s} << int(WindowAction::Version);
        QTest::newRow("after --") << QStringList{u"--"_s, u"--help"_s} << int(WindowAction::Window);
    }
    void actions() {
        QFETCH(QStringList, arguments);
        QFETCH(int, action);
        QCOMPARE(int(windowActionFor(arguments)), action);
    }

    // Rows: a display is named by a non-empty DISPLAY, WAYLAND_DISPLAY or QT_QPA_PLATFORM, or by a
    // -platform argument. Empty variables and other Qt options do not name one.
    void aDisplayIsNamed_data() {
        QTest::addColumn<QStringList>("environment");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("named");
        QTest::newRow("nothing") << QStringList() << QStringList() << false;
        QTest::newRow("empty variables")
            << QStringList{u"DISPLAY="_s, u"WAYLAND_DISPLAY="_s} << QStringList() << false;
        QTest::newRow("X") << QStringList{u"DISPLAY=:0"_s} << QStringList() << true;
        QTest::newRow("Wayland") << QStringList{u"WAYLAND_DISPLAY=wayland-0"_s} << QStringList()
                                 << true;
        QTest::newRow("Qt platform")
            << QStringList{u"QT_QPA_PLATFORM=offscreen"_s} << QStringList() << true;
        QTest::newRow("-platform")
            << QStringList() << QStringList{u"-platform"_s, u"offscreen"_s} << true;
        QTest::newRow("other Qt option")
            << QStringList() << QStringList{u"-style"_s, u"fusion"_s} << false;
    }
    // Clears the three variables, sets the row's, calls displayNamed, then restores each variable
    // to its earlier value or unset state before comparing, so a failing row cannot leak into the
    // next.
    void aDisplayIsNamed() {
        QFETCH(QStringList, environment);
        QFETCH(QStringList, arguments);
        QFETCH(bool, named);
        const char* names[] = {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"};
        QList<QByteArray> saved;
        QList<bool> had;
        for (const char* n : names) {
            had << qEnvironmentVariableIsSet(n);
            saved << qgetenv(n);
            qunsetenv(n);
        }
        for (const QString& a : std::as_const(environment))
            qputenv(a.section(u'=', 0, 0).toLatin1().constData(), a.section(u'=', 1).toLatin1());
        const bool got = orv::displayNamed(arguments);
        for (size_t i = 0; i < std::size(names); ++i) {
            if (had[qsizetype(i)])
                qputenv(names[i], saved[qsizetype(i)]);
            else
                qunsetenv(names[i]);
        }
        QCOMPARE(got, named);
    }

    // Expected standard output exactly; the version line is built from the ORVALIS_VERSION macro.
    void helpAndVersionNeedNoDisplay_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("expected");
        QTest::newRow("--help") << QStringList{u"--help"_s} << windowHelpText();
        QTest::newRow("-h") << QStringList{u"-h"_s} << windowHelpText();
        QTest::newRow("--version")
            << QStringList{u"--version"_s} << u"orvalis " ORVALIS_VERSION "\n"_s;
        QTest::newRow("-V") << QStringList{u"-V"_s} << u"orvalis " ORVALIS_VERSION "\n"_s;
    }
    // Runs the real program with no display: status 0, exact output, and nothing on standard
    // error.
    void helpAndVersionNeedNoDisplay() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, expected);
        const Run r = runWindowProgram(arguments);
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(r.out, expected);
        QCOMPARE(r.err, QString());
    }

    // The help text starts with the usage line and mentions the command line program.
    void helpNamesTheCommandLineProgram() {
        QVERIFY(windowHelpText().startsWith(u"Usage: orvalis "_s));
        QVERIFY(windowHelpText().contains(u"orvalis-convert"_s));
    }

    // Without a display the window cannot open: one line that says so and names the command
    // line program, status 1, whether no display is named or the named one does not answer
    // (where Qt itself would abort with a hint to reinstall).
    void withoutADisplayOneLineAndStatus1_data() {
        // Rows: no display variable at all, or DISPLAY set to an X display with no server behind
        // it.
        QTest::addColumn<QStringList>("environment");
        QTest::newRow("no display named") << QStringList();
        QTest::newRow("display that does not answer")
            << QStringList{u"DISPLAY="_s + unservedDisplay()};
    }
    // Standard error must be exactly noDisplayText(): a single line ending with the hint to use
    // orvalis-convert, with status 1 and nothing on standard output.
    void withoutADisplayOneLineAndStatus1() {
        QFETCH(QStringList, environment);
        const Run r = runWindowProgram({}, environment);
        QCOMPARE(r.exitCode, 1);
        QCOMPARE(r.out, QString());
        QCOMPARE(r.err, noDisplayText());
        QCOMPARE(r.err.count(u'\n'), 1);
        QVERIFY(r.err.endsWith(u"use orvalis-convert\n"_s));
    }
};

// No GUI application object is made here, so this test itself runs without a display; only the
// child program is affected by the missing display.
QTEST_GUILESS_MAIN(TestWindowArguments)
#include "tst_windowarguments.moc"
