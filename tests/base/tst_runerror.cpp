/*
 * Checks how fileSystemError turns an errno value, a path and a file-or-folder flag into a run
 * error. The error's number and its description have the form "prefix: path", with what() giving
 * the same text in UTF-8.
 */
#include "base/RunError.h"

#include <QTest>
#include <cerrno>

using namespace orv;

class TestRunError : public QObject {
    Q_OBJECT
private slots:
    void fileSystemFailuresMap_data() {
        QTest::addColumn<int>("errnoValue");
        QTest::addColumn<bool>("isFile");
        QTest::addColumn<int>("number");
        QTest::addColumn<QString>("prefix");
        QTest::newRow("EACCES") << EACCES << false << 70 << QStringLiteral("Permission denied");
        QTest::newRow("EPERM") << EPERM << true << 70 << QStringLiteral("Permission denied");
        QTest::newRow("ENOENT folder") << ENOENT << false << 76 << QStringLiteral("Path not found");
        // Only ENOENT depends on the flag: a file gives 53 with File not found, a folder 76 with
        // Path not found.
        QTest::newRow("ENOENT file") << ENOENT << true << 53 << QStringLiteral("File not found");
        QTest::newRow("ENOTDIR") << ENOTDIR << true << 76 << QStringLiteral("Path not found");
        QTest::newRow("ENOSPC") << ENOSPC << true << 61 << QStringLiteral("Disk full");
        QTest::newRow("EEXIST") << EEXIST << true << 58 << QStringLiteral("File already exists");
        // Any errno without a row of its own, such as EBUSY here, falls to 75.
        QTest::newRow("other") << EBUSY << true << 75 << QStringLiteral("Path/File access error");
    }
    void fileSystemFailuresMap() {
        QFETCH(int, errnoValue);
        QFETCH(bool, isFile);
        QFETCH(int, number);
        QFETCH(QString, prefix);
        const RunError e = fileSystemError(errnoValue, QStringLiteral("/srv/x"), isFile);
        QCOMPARE(e.number(), number);
        QCOMPARE(e.description(), prefix + QStringLiteral(": /srv/x"));
        QCOMPARE(QString::fromUtf8(e.what()), e.description());
    }
};

QTEST_GUILESS_MAIN(TestRunError)
#include "tst_runerror.moc"
