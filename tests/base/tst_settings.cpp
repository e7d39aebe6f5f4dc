/*
 * Checks the settings store: defaults for missing keys, exact round trips, separation by
 * application and section, and writes that reach the disk at once. It also covers boolean text and
 * failures on an unwritable store. Every test runs against a fresh TemporarySettings made in init
 * and dropped in cleanup, so no value leaks between tests. The last two tests also redirect the
 * native user-scope path themselves.
 */
#include "base/RunError.h"
#include "base/Settings.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTest>
#include <sys/stat.h>

using namespace orv;

class TestSettings : public QObject {
    Q_OBJECT
    std::unique_ptr<test::TemporarySettings> m_store;

private slots:
    void init() { m_store = std::make_unique<test::TemporarySettings>(); }
    void cleanup() { m_store.reset(); }

    void missingKeyGivesDefault() {
        QCOMPARE(readSetting(QStringLiteral("Text1"), QStringLiteral("/home/u/Desktop/")),
                 QStringLiteral("/home/u/Desktop/"));
        QCOMPARE(readSetting(QStringLiteral("Option1"), QStringLiteral("1")), QStringLiteral("1"));
    }

    // A key written with an empty value counts as present: the reader returns the empty string,
    // not the default.
    void emptyValueExistsAndStaysEmpty() {
        writeSetting(QStringLiteral("Text1"), QString());
        QCOMPARE(readSetting(QStringLiteral("Text1"), QStringLiteral("default")), QString());
    }

    void valuesRoundTrip_data() {
        QTest::addColumn<QString>("value");
        QTest::newRow("plain") << QStringLiteral("/srv/out/");
        QTest::newRow("non-ascii") << QStringLiteral("/home/zoë/Präsentationen/");
        QTest::newRow("separators and quotes") << QStringLiteral("a\\b\"c=d;e,f#g");
        // Characters 1 through 255, every Latin-1 code point but zero, must come back unchanged.
        QTest::newRow("every byte value") << [] {
            QString s;
            for (int c = 1; c <= 255; ++c)
                s.append(QChar(c));
            return s;
        }();
        QTest::newRow("line breaks") << QStringLiteral("one\r\ntwo\rthree");
    }
    void valuesRoundTrip() {
        QFETCH(QString, value);
        writeSetting(QStringLiteral("Snapshot"), value);
        QCOMPARE(readSetting(QStringLiteral("Snapshot"), QString()), value);
    }

    // The explicit-application writer stores the key under another application and section, so the
    // program's own reader still falls back to its default.
    void sectionAndApplicationAreSeparate() {
        WriteSetting(QStringLiteral("Velmora"), QStringLiteral("Other"), QStringLiteral("Text1"),
                     QStringLiteral("x"));
        QCOMPARE(readSetting(QStringLiteral("Text1"), QStringLiteral("d")), QStringLiteral("d"));
        QCOMPARE(ReadSetting(QStringLiteral("Velmora"), QStringLiteral("Other"),
                             QStringLiteral("Text1"), QStringLiteral("d")),
                 QStringLiteral("x"));
    }

    void writeIsOnDiskAtOnce() {
        writeSetting(QStringLiteral("LastFolder"), QStringLiteral("/data/decks"));
        QFile f(m_store->fileName());
        QVERIFY2(f.open(QIODevice::ReadOnly), qPrintable(m_store->fileName()));
        const QByteArray text = f.readAll();
        // The file is read straight after the write, with no sync by the test, so the writer must
        // already have flushed it. The program's section header and a plain key=value line are
        // expected.
        QVERIFY(text.contains("[Orvalis]"));
        QVERIFY(text.contains("LastFolder=/data/decks"));
    }

    void booleanReading_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("expected");
        QTest::newRow("True") << QStringLiteral("True") << true;
        QTest::newRow("False") << QStringLiteral("False") << false;
        QTest::newRow("1") << QStringLiteral("1") << true;
        QTest::newRow("-1") << QStringLiteral("-1") << true;
        QTest::newRow("0") << QStringLiteral("0") << false;
        // A number reads as true whenever it is nonzero, so 2.5 is true like -1 and 1.
        QTest::newRow("2.5") << QStringLiteral("2.5") << true;
    }
    void booleanReading() {
        QFETCH(QString, text);
        QFETCH(bool, expected);
        QCOMPARE(ToBoolean(text), expected);
    }

    // Text that is neither True/False nor a number, empty text included, raises run error 13.
    void booleanTypeMismatch_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("yes") << QStringLiteral("yes");
        QTest::newRow("empty") << QString();
        QTest::newRow("on") << QStringLiteral("on");
    }
    void booleanTypeMismatch() {
        QFETCH(QString, text);
        try {
            ToBoolean(text);
            QFAIL("no failure raised");
        } catch (const RunError& e) {
            QCOMPARE(e.number(), 13);
        }
    }

    void booleanTextIsTrueOrFalse() {
        QCOMPARE(booleanText(true), QStringLiteral("True"));
        QCOMPARE(booleanText(false), QStringLiteral("False"));
        QVERIFY(ToBoolean(booleanText(true)));
        QVERIFY(!ToBoolean(booleanText(false)));
    }

    void unwritableStoreRaises() {
        // The store's folder is a plain file: nothing can be created below it, root or not.
        QVERIFY(test::writeFile(m_store->folder() + QStringLiteral("/blocked")));
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                           m_store->folder() + QStringLiteral("/blocked"));
        try {
            writeSetting(QStringLiteral("Text1"), QStringLiteral("/out"));
            QFAIL("a lost write was not reported");
        } catch (const RunError& e) {
            // Error 70 is expected, with the blocked path in the description, so the failed write
            // names where it was aimed.
            QCOMPARE(e.number(), 70);
            QVERIFY(e.description().contains(QStringLiteral("blocked")));
        }
    }

    void readOnlyFolderRaises() {
        const QString dir = m_store->folder() + QStringLiteral("/ro");
        QVERIFY(QDir().mkpath(dir));
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir);
        // The parent gets 0755 so the unprivileged user can reach the folder, whose 0555 leaves it
        // readable but not writable.
        QVERIFY(::chmod(QFile::encodeName(m_store->folder()).constData(), 0755) == 0);
        QVERIFY(::chmod(QFile::encodeName(dir).constData(), 0555) == 0);
        bool raised = false;
        {
            test::Unprivileged asUser;
            try {
                writeSetting(QStringLiteral("Text1"), QStringLiteral("/out"));
            } catch (const RunError& e) {
                raised = e.number() == 70;
            }
        }
        ::chmod(QFile::encodeName(dir).constData(), 0755);
        // Write permission goes back before raised is checked, because a failing QVERIFY returns
        // at once and would leave the folder read-only.
        QVERIFY(raised);
    }
};

QTEST_GUILESS_MAIN(TestSettings)
#include "tst_settings.moc"
