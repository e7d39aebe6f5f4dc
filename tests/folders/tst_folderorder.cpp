/*
 * Checks two folder-ordering helpers through Qt's data-driven tests. pathBelowFolder turns a
 * file's full path into the part below a folder, and sortedBelowFolder orders full paths by that
 * part. Each *_data slot fills rows that QTest runs one at a time through the slot of the same
 * name, which fetches each column by name.
 */
#include "folders/FolderOrder.h"

#include <QTest>

using namespace orv;
using namespace Qt::StringLiterals;

class TestFolderOrder : public QObject {
    Q_OBJECT
private slots:
    void pathBelow_data() {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("below");
        QTest::newRow("file of the folder")
            << u"/srv/decks"_s << u"/srv/decks/a.pptx"_s << u"a.pptx"_s;
        QTest::newRow("nested") << u"/srv/decks"_s << u"/srv/decks/2024/q1/a.pptx"_s
                                << u"2024/q1/a.pptx"_s;
        QTest::newRow("folder with final separator")
            << u"/srv/decks/"_s << u"/srv/decks/a.pptx"_s << u"a.pptx"_s;
        // With the root as the folder, only its one separator is stripped, so "/a/b.pptx" gives
        // "a/b.pptx".
        QTest::newRow("root") << u"/"_s << u"/a/b.pptx"_s << u"a/b.pptx"_s;
        // The folder has a doubled separator and the file does not, so a plain text prefix check
        // would not find "a.pptx" here.
        QTest::newRow("doubled separators collapsed by the walk")
            << u"/srv//decks"_s << u"/srv/decks/a.pptx"_s << u"a.pptx"_s;
    }
    void pathBelow() {
        QFETCH(QString, folder);
        QFETCH(QString, file);
        QFETCH(QString, below);
        QCOMPARE(pathBelowFolder(folder, file), below);
    }

    // The order is that of the paths below the folder, compared as text: it does not depend on
    // where the folder is, and it is the order of the command line's batches.
    void sorted_data() {
        QTest::addColumn<QStringList>("below");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("numbered decks")
            << QStringList{u"deck-0460.pptx"_s, u"deck-0022.pptx"_s, u"deck-0988.pptx"_s}
            << QStringList{u"deck-0022.pptx"_s, u"deck-0460.pptx"_s, u"deck-0988.pptx"_s};
        // '.' comes before '/' in character code, so "b.pptx" sorts before "b/a.pptx".
        QTest::newRow("subfolders among the names")
            << QStringList{u"z.pptx"_s, u"b/a.pptx"_s, u"a.pptx"_s, u"b.pptx"_s}
            << QStringList{u"a.pptx"_s, u"b.pptx"_s, u"b/a.pptx"_s, u"z.pptx"_s};
        // This is plain code order with no case folding: 'B' < '_' < 'a'.
        QTest::newRow("capitals first, as the command line")
            << QStringList{u"a.pptx"_s, u"B.pptx"_s, u"_c.pptx"_s}
            << QStringList{u"B.pptx"_s, u"_c.pptx"_s, u"a.pptx"_s};
        QTest::newRow("a repeated path keeps its place")
            << QStringList{u"b.pptx"_s, u"a.pptx"_s, u"b.pptx"_s}
            << QStringList{u"a.pptx"_s, u"b.pptx"_s, u"b.pptx"_s};
        QTest::newRow("nothing") << QStringList() << QStringList();
    }
    void sorted() {
        QFETCH(QStringList, below);
        QFETCH(QStringList, expected);
        // Each row is replayed under four folders, the root among them, to show that the folder
        // part has no effect. A folder already ending in '/' is used as it is, so the root gives
        // "/a.pptx" rather than "//a.pptx".
        for (const QString& folder : {u"/srv/decks"_s, u"/"_s, u"/aaa"_s, u"/zzz/y"_s}) {
            const QString prefix = folder.endsWith(u'/') ? folder : folder + u'/';
            QStringList files, want;
            for (const QString& b : std::as_const(below))
                files << prefix + b;
            for (const QString& e : std::as_const(expected))
                want << prefix + e;
            QCOMPARE(sortedBelowFolder(folder, files), want);
        }
    }
};

QTEST_GUILESS_MAIN(TestFolderOrder)
#include "tst_folderorder.moc"
