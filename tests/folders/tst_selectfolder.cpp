#include "folders/SelectFolder.h"
#include "support/ScriptedInteraction.h"

#include <QTest>

using namespace orv;

class TestSelectFolder : public QObject {
    Q_OBJECT
private slots:
    void trailingSeparatorRule_data() {
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("expected");
        QTest::newRow("cancel") << QString() << QString();
        QTest::newRow("folder") << QStringLiteral("/srv/data") << QStringLiteral("/srv/data");
        QTest::newRow("folder with separator")
            << QStringLiteral("/srv/data/") << QStringLiteral("/srv/data");
        QTest::newRow("root") << QStringLiteral("/") << QStringLiteral("/");
    }
    void trailingSeparatorRule() {
        QFETCH(QString, chosen);
        QFETCH(QString, expected);
        test::ScriptedInteraction ui;
        ui.folders.enqueue(chosen);
        QCOMPARE(SelectFolder(ui, nullptr, QStringLiteral("Please select folder:"),
                              QStringLiteral("/srv/old")),
                 expected);
        QCOMPARE(ui.shown.size(), 1);
        QCOMPARE(ui.shown[0].caption, QStringLiteral("Please select folder:"));
        QCOMPARE(ui.shown[0].defaultText, QStringLiteral("/srv/old"));
    }
};

QTEST_GUILESS_MAIN(TestSelectFolder)
#include "tst_selectfolder.moc"
