/*
 * Checks ScrambleText and UnscrambleText with kScrambleKey: fixed outputs, the key restarting
 * after eight characters, and round trips. A scrambled string has one character per UTF-8 byte of
 * the input, each in 1..255. It must differ from the input and unscramble back exactly.
 */
#include "samples/Scramble.h"

#include <QTest>

using namespace orv;

class TestScramble : public QObject {
    Q_OBJECT
private slots:
    void knownValues() {
        // 'a' (97) + 'q' (113) = 210; '~' (126) + 'u' (117) = 243; 0xFF-ish wrap: 'ÿ' is two
        // UTF-8 bytes C3 BF: 195 + 'q' 113 = 308 - 255 = 53, 191 + 'u' 117 = 308 - 255 = 53.
        QCOMPARE(ScrambleText(QStringLiteral("a~"), kScrambleKey),
                 QString(QChar(210)) + QChar(243));
        QCOMPARE(ScrambleText(QStringLiteral("ÿ"), kScrambleKey), QString(QChar(53)) + QChar(53));
        // Empty input gives empty output in both directions.
        QCOMPARE(ScrambleText(QString(), kScrambleKey), QString());
        QCOMPARE(UnscrambleText(QString(), kScrambleKey), QString());
    }

    void keyRestartsAfterEightCharacters() {
        // Nine equal bytes: the ninth uses the key's first letter again.
        const QString s = ScrambleText(QString(9, QLatin1Char('A')), kScrambleKey);
        QCOMPARE(s.size(), 9);
        // The key cycles every eight bytes, so the ninth 'A' matches the first, while the first
        // two key characters differ.
        QCOMPARE(s.at(8), s.at(0));
        QVERIFY(s.at(1) != s.at(0));
        // Each of the first eight characters is 'A' (65) plus the key character at the same index,
        // a plain sum with no wrap.
        for (int i = 0; i < 8; ++i)
            QCOMPARE(s.at(i).unicode(), ushort(65 + kScrambleKey.at(i).unicode()));
    }

    void roundTrips_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("path") << QStringLiteral("/usr/lib/orvalis/Samples/Quarterly Review.pptx");
        QTest::newRow("two paths") << QStringLiteral("/opt/o/Samples/a.pptx|/opt/o/Samples/b.pptx");
        QTest::newRow("non-ascii")
            << QStringLiteral("/home/zoë/Präsentationen/Übersicht – 2026.pptx");
        QTest::newRow("cjk and emoji") << QStringLiteral("/srv/资料/デッキ 🎉.pptx");
        QTest::newRow("longer than key") << QStringLiteral("abcdefghijklmnopqrstuvwxyz0123456789");
        // Built from raw UTF-8 bytes whose high values push sums past 255 and so test the wrap.
        QTest::newRow("high bytes") << QString::fromUtf8("\xc3\xbf\xc3\xbe\xef\xbf\xbd");
    }
    void roundTrips() {
        QFETCH(QString, text);
        const QString scrambled = ScrambleText(text, kScrambleKey);
        QCOMPARE(scrambled.size(), text.toUtf8().size());
        for (QChar c : scrambled)
            QVERIFY(c.unicode() >= 1 && c.unicode() <= 255);
        QVERIFY(scrambled != text);
        QCOMPARE(UnscrambleText(scrambled, kScrambleKey), text);
    }
};

QTEST_GUILESS_MAIN(TestScramble)
#include "tst_scramble.moc"
