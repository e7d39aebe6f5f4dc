/*
 * Tests FileList on its own, with no window: exact-text lookup through IsInList, and the list's
 * 1-based positions for reading, removing, replacing and clearing entries. QTEST_GUILESS_MAIN is
 * enough because no widget is created.
 */
#include "filelist/FileList.h"

#include <QTest>

using namespace orv;
using namespace Qt::StringLiterals;

class TestFileList : public QObject {
    Q_OBJECT
private slots:
    // IsInList must match only the identical string. Case, slash direction, doubled separators and
    // trailing spaces all count as different text.
    void isInListComparesExactly_data() {
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("found");
        const QStringList decks{u"/decks/Q3.pptx"_s, u"/decks/a b.pptx"_s};
        QTest::newRow("exact") << decks << "/decks/Q3.pptx" << true;
        QTest::newRow("second entry") << decks << "/decks/a b.pptx" << true;
        QTest::newRow("letter case") << decks << "/decks/q3.pptx" << false;
        QTest::newRow("slash direction") << decks << "\\decks\\Q3.pptx" << false;
        QTest::newRow("doubled separator") << decks << "/decks//Q3.pptx" << false;
        QTest::newRow("trailing space") << decks << "/decks/Q3.pptx " << false;
        QTest::newRow("empty list") << QStringList() << "/decks/Q3.pptx" << false;
        // An empty text is not found when the list is empty.
        QTest::newRow("empty text, empty list") << QStringList() << "" << false;
    }
    void isInListComparesExactly() {
        QFETCH(QStringList, entries);
        QFETCH(QString, text);
        QFETCH(bool, found);
        FileList list;
        for (const QString& e : entries)
            list.add(e);
        QCOMPARE(IsInList(list, text), found);
    }

    // Position 1 is the first entry. Positions 0 and count + 1 (here 5) both give an empty string
    // rather than failing.
    void positionsCountFromOne() {
        FileList list;
        list.addMany({u"a"_s, u"b"_s, u"a"_s, u"c"_s});
        QCOMPARE(list.count(), 4);
        QCOMPARE(list.text(1), u"a"_s);
        QCOMPARE(list.text(0), QString());
        QCOMPARE(list.text(5), QString());
        // Removal is by position, so only the first "a" goes.
        list.remove(1); // the duplicate further down stays
        QCOMPARE(list.entries(), (QStringList{u"b"_s, u"a"_s, u"c"_s}));
        // Replaces the text in place at position 3, which held "c" after the removal.
        list.setText(3, u"d"_s);
        QCOMPARE(list.text(3), u"d"_s);
        list.clear();
        QCOMPARE(list.count(), 0);
    }
};

QTEST_GUILESS_MAIN(TestFileList)
#include "tst_filelist.moc"
