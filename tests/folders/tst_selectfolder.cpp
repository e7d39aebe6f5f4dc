/*
 * Tests SelectFolder through a scripted interaction that records every dialog shown and answers
 * from a queue of folders, so no real dialog opens. One test checks how the chosen folder is
 * returned; the other checks which folder the dialog starts in.
 */
#include "folders/SelectFolder.h"
#include "support/ScriptedInteraction.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace orv;

class TestSelectFolder : public QObject {
    Q_OBJECT
private slots:
    void trailingSeparatorRule_data() {
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("expected");
        // Cancelling gives an empty answer, which is passed through as empty.
        QTest::newRow("cancel") << QString() << QString();
        QTest::newRow("folder") << QStringLiteral("/srv/data") << QStringLiteral("/srv/data");
        // A final separator is dropped from the answer, except on the root, which stays "/".
        QTest::newRow("folder with separator")
            << QStringLiteral("/srv/data/") << QStringLiteral("/srv/data");
        QTest::newRow("root") << QStringLiteral("/") << QStringLiteral("/");
    }
    void trailingSeparatorRule() {
        QFETCH(QString, chosen);
        QFETCH(QString, expected);
        // The start folder is a real temporary folder, so it passes the start-folder check and
        // appears unchanged as the default text.
        const QTemporaryDir old;
        test::ScriptedInteraction ui;
        ui.folders.enqueue(chosen);
        QCOMPARE(SelectFolder(ui, nullptr, QStringLiteral("Please select folder:"), old.path()),
                 expected);
        QCOMPARE(ui.shown.size(), 1);
        QCOMPARE(ui.shown[0].caption, QStringLiteral("Please select folder:"));
        QCOMPARE(ui.shown[0].defaultText, old.path());
    }

    // A start folder that is no folder (never picked, removed since, a file) would leave the
    // dialog wherever the program's last dialog was: it opens in the home folder instead.
    void startFolder_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("startsThere");
        QTest::newRow("existing folder") << QStringLiteral("folder") << true;
        // A start folder with its final separator is passed to the dialog as given, separator
        // included.
        QTest::newRow("with final separator") << QStringLiteral("folder/") << true;
        QTest::newRow("empty") << QString() << false;
        QTest::newRow("vanished") << QStringLiteral("gone") << false;
        QTest::newRow("a file") << QStringLiteral("file") << false;
    }
    void startFolder() {
        QFETCH(QString, kind);
        QFETCH(bool, startsThere);
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("folder")));
        QFile file(dir.filePath(QStringLiteral("file")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        const QString start = kind.isEmpty() ? QString() : dir.filePath(kind);
        test::ScriptedInteraction ui;
        // No folder is queued, so the answer is not checked; only the start folder the dialog
        // recorded is.
        SelectFolder(ui, nullptr, QStringLiteral("Please select folder:"), start);
        QCOMPARE(ui.shown.size(), 1);
        QCOMPARE(ui.shown[0].defaultText, startsThere ? start : QDir::homePath());
    }
};

QTEST_GUILESS_MAIN(TestSelectFolder)
#include "tst_selectfolder.moc"
