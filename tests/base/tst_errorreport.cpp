/*
 * Checks the error box text and the statement-by-statement trap that reports failures.
 * ScriptedInteraction records each box instead of showing it, so the tests read captions, buttons,
 * icons and texts from ui.shown and ui.messages(). ErrorTrap's step runs a body and returns false
 * when it throws. Its test returns the branch to take, and failures() keeps each caught error with
 * its line.
 */
#include "base/ErrorReport.h"
#include "support/ScriptedInteraction.h"

#include <QTest>

using namespace orv;
using test::ScriptedInteraction;

namespace {

const QString kLoad = QStringLiteral("in Quarnet2021/08/31.Form1.Form_Load ");

// Raises run error 76, the number the file-system mapping gives for a missing path.
[[noreturn]] void fail(const QString& description) {
    throw RunError(76, description);
}

// A routine without a trap of its own: its failure belongs to the caller's statement.
void untrappedHelper(bool failIt) {
    if (failIt)
        fail(QStringLiteral("Path not found: /gone"));
}

} // namespace

class TestErrorReport : public QObject {
    Q_OBJECT
private slots:
    // The text is the description, a CRLF, the location with "at line N", then two bare CRs before
    // the contact line, so a box holds exactly one CRLF and three CRs in all.
    void boxTextIsBuiltExactly() {
        QCOMPARE(errorBoxText(QStringLiteral("Permission denied: /x"), kLoad, 132),
                 QStringLiteral("Permission denied: /x\r\nin Quarnet2021/08/31.Form1.Form_Load at "
                                "line 132\r\rPlease email screenshot of this message to "
                                "support@velmora.example"));
        const QString t = errorBoxText(QStringLiteral("d"), kLoad, 100);
        QCOMPARE(t.count(QStringLiteral("\r\n")), 1);
        QCOMPARE(t.count(QLatin1Char('\r')), 3);
        QVERIFY(t.endsWith(QStringLiteral("support@velmora.example")));
    }

    void locationTexts() {
        QCOMPARE(locationText(QStringLiteral("Quarnet"), QStringLiteral("Form1"),
                              QStringLiteral("Form_Load")),
                 kLoad);
        QCOMPARE(locationText(QStringLiteral("Kelvorn"), QStringLiteral("AddFolder"),
                              QStringLiteral("GetSubDirectories2016")),
                 QStringLiteral("in Kelvorn2021/08/31.AddFolder.GetSubDirectories2016 "));
    }

    void boxLooksAsDesigned() {
        ScriptedInteraction ui;
        ReportError(ui, nullptr, kLoad, 104, QStringLiteral("Boom"));
        QCOMPARE(ui.shown.size(), 1);
        QCOMPARE(ui.shown[0].caption, QStringLiteral("Application Error"));
        QCOMPARE(ui.shown[0].buttons, MsgButtons::Ok);
        QCOMPARE(ui.shown[0].icon, MsgIcon::Exclamation);
    }

    void failingStepIsReportedAndNextStepRuns() {
        ScriptedInteraction ui;
        ErrorTrap trap(ui, nullptr, kLoad);
        QStringList ran;
        QVERIFY(trap.step(100, [&] { ran << QStringLiteral("100"); }));
        // The throw skips the rest of the body, so "102 rest" is never recorded, yet the next step
        // still runs.
        QVERIFY(!trap.step(102, [&] {
            fail(QStringLiteral("first"));
            ran << QStringLiteral("102 rest");
        }));
        QVERIFY(trap.step(104, [&] { ran << QStringLiteral("104"); }));
        // The helper has no trap of its own, so its failure is reported at 106, the line of the
        // step that called it.
        QVERIFY(!trap.step(106, [&] { untrappedHelper(true); }));
        trap.step(108, [&] { ran << QStringLiteral("108"); });

        QCOMPARE(ran, (QStringList{QStringLiteral("100"), QStringLiteral("104"),
                                   QStringLiteral("108")}));
        // Two failures, two boxes, in order, each with its own line; the helper's failure
        // carries the calling statement's label.
        QCOMPARE(ui.messages(),
                 (QStringList{errorBoxText(QStringLiteral("first"), kLoad, 102),
                              errorBoxText(QStringLiteral("Path not found: /gone"), kLoad, 106)}));
        QCOMPARE(trap.failures().size(), 2);
        QCOMPARE(trap.failures()[1].line, 106);
        QCOMPARE(trap.failures()[1].error.number(), 76);
    }

    // Outcome 2 makes the condition itself throw; the trap reports it and the then-branch is
    // taken, so thenRuns is true with one box.
    void failingConditionRunsThenBranch_data() {
        QTest::addColumn<int>("outcome"); // 0 false, 1 true, 2 the test itself fails
        QTest::addColumn<bool>("thenRuns");
        QTest::addColumn<int>("boxes");
        QTest::newRow("false") << 0 << false << 0;
        QTest::newRow("true") << 1 << true << 0;
        QTest::newRow("test fails") << 2 << true << 1;
    }
    void failingConditionRunsThenBranch() {
        QFETCH(int, outcome);
        QFETCH(bool, thenRuns);
        QFETCH(int, boxes);
        ScriptedInteraction ui;
        ErrorTrap trap(ui, nullptr, kLoad);
        const bool taken = trap.test(138, [&] {
            if (outcome == 2)
                fail(QStringLiteral("cannot tell"));
            return outcome == 1;
        });
        QCOMPARE(taken, thenRuns);
        QCOMPARE(ui.shown.size(), boxes);
        if (boxes)
            QVERIFY(ui.shown[0].text.contains(QStringLiteral("at line 138")));
    }

    void foreignExceptionsAreReportedToo() {
        ScriptedInteraction ui;
        ErrorTrap trap(ui, nullptr, kLoad);
        // A standard exception that is not a run error still gets a box, with its what() text
        // standing as the description.
        trap.step(130, [] { throw std::runtime_error("engine said no"); });
        QCOMPARE(ui.messages().size(), 1);
        QVERIFY(ui.messages()[0].startsWith(QStringLiteral("engine said no\r\n")));
    }
};

QTEST_GUILESS_MAIN(TestErrorReport)
#include "tst_errorreport.moc"
