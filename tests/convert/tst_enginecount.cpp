// How many engines convert at once: one per core as far as the free memory serves, or the
// number the user sets.
#include "convert/EngineCount.h"

#include <QTest>
#include <QThread>

using namespace orv;

namespace {
constexpr qint64 GiB = qint64(1024) * 1024 * 1024;
} // namespace

class TestEngineCount : public QObject {
    Q_OBJECT
private slots:
    void fromCoresAndMemory_data() {
        QTest::addColumn<int>("cores");
        QTest::addColumn<qint64>("freeBytes");
        QTest::addColumn<int>("expected");
        QTest::newRow("cores decide") << 2 << 20 * GiB << 2;
        QTest::newRow("memory decides") << 8 << 3 * GiB + GiB / 2 << 3;
        QTest::newRow("exactly the budget") << 4 << kEngineMemoryBudget << 1;
        QTest::newRow("less than one budget") << 4 << GiB / 4 << 1;
        QTest::newRow("no memory figure") << 6 << qint64(0) << 1;
        QTest::newRow("one core") << 1 << 100 * GiB << 1;
        QTest::newRow("cores unknown") << 0 << 100 * GiB << 1;
    }
    void fromCoresAndMemory() {
        QFETCH(int, cores);
        QFETCH(qint64, freeBytes);
        QFETCH(int, expected);
        QCOMPARE(engineCountFor(cores, freeBytes), expected);
    }

    void theUsersChoice_data() {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<int>("expected"); // 0: the machine's own count
        QTest::newRow("one") << QByteArray("1") << 1;
        QTest::newRow("five") << QByteArray("5") << 5;
        QTest::newRow("the most") << QByteArray("64") << 64;
        QTest::newRow("zero") << QByteArray("0") << 0;
        QTest::newRow("too many") << QByteArray("65") << 0;
        QTest::newRow("negative") << QByteArray("-2") << 0;
        QTest::newRow("not a number") << QByteArray("many") << 0;
        QTest::newRow("empty") << QByteArray() << 0;
    }
    void theUsersChoice() {
        QFETCH(QByteArray, value);
        QFETCH(int, expected);
        qunsetenv("ORVALIS_ENGINES");
        const int machine = engineCount();
        QVERIFY(machine >= 1 && machine <= QThread::idealThreadCount());
        qputenv("ORVALIS_ENGINES", value);
        QCOMPARE(engineCount(), expected ? expected : machine);
        qunsetenv("ORVALIS_ENGINES");
    }
};

QTEST_GUILESS_MAIN(TestEngineCount)
#include "tst_enginecount.moc"
