// Output names within one run: same-named sources never overwrite each other's results.
#include "convert/OutputNames.h"

#include <QTest>
#include <QThread>

using namespace orv;
using namespace Qt::StringLiterals;

class TestOutputNames : public QObject {
    Q_OBJECT
private slots:
    // Each row holds three parallel lists: the i-th source asks for the i-th wanted path and must
    // get the i-th expected one. For example, three sources all named x in folders /a, /b and /c
    // get x.ppt, x (2).ppt and x (3).ppt, in the order they ask.
    void claims_data() {
        QTest::addColumn<QStringList>("sources");
        QTest::addColumn<QStringList>("wanted");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("different names") << QStringList{u"/a/x.pptx"_s, u"/a/y.pptx"_s}
                                         << QStringList{u"/o/x.ppt"_s, u"/o/y.ppt"_s}
                                         << QStringList{u"/o/x.ppt"_s, u"/o/y.ppt"_s};
        QTest::newRow("three of one name")
            << QStringList{u"/a/x.pptx"_s, u"/b/x.pptx"_s, u"/c/x.PPTX"_s}
            << QStringList{u"/o/x.ppt"_s, u"/o/x.ppt"_s, u"/o/x.ppt"_s}
            << QStringList{u"/o/x.ppt"_s, u"/o/x (2).ppt"_s, u"/o/x (3).ppt"_s};
        // The same source asking again (a list that holds it twice, a second look) keeps its name.
        QTest::newRow("same source twice")
            << QStringList{u"/a/x.pptx"_s, u"/a/x.pptx"_s, u"/b/x.pptx"_s}
            << QStringList{u"/o/x.ppt"_s, u"/o/x.ppt"_s, u"/o/x.ppt"_s}
            << QStringList{u"/o/x.ppt"_s, u"/o/x.ppt"_s, u"/o/x (2).ppt"_s};
        // A source whose own name is a numbered one does not take another file's number.
        QTest::newRow("numbered name already given")
            << QStringList{u"/a/x.pptx"_s, u"/b/x.pptx"_s, u"/c/x (2).pptx"_s}
            << QStringList{u"/o/x.ppt"_s, u"/o/x.ppt"_s, u"/o/x (2).ppt"_s}
            << QStringList{u"/o/x.ppt"_s, u"/o/x (2).ppt"_s, u"/o/x (2) (2).ppt"_s};
        // The number goes before the file's last extension, not at the dot in the folder name or
        // at the first dot of the file name: the result is q3.final (2).ppt.
        QTest::newRow("dots in folder and name")
            << QStringList{u"/a/q3.final.pptx"_s, u"/b/q3.final.pptx"_s}
            << QStringList{u"/o.d/q3.final.ppt"_s, u"/o.d/q3.final.ppt"_s}
            << QStringList{u"/o.d/q3.final.ppt"_s, u"/o.d/q3.final (2).ppt"_s};
        // Claims are made on the full wanted path, so the same file name in two different folders
        // is never renumbered.
        QTest::newRow("beside: different folders never clash")
            << QStringList{u"/a/x.pptx"_s, u"/b/x.pptx"_s}
            << QStringList{u"/a/x.ppt"_s, u"/b/x.ppt"_s}
            << QStringList{u"/a/x.ppt"_s, u"/b/x.ppt"_s};
    }
    void claims() {
        QFETCH(QStringList, sources);
        QFETCH(QStringList, wanted);
        QFETCH(QStringList, expected);
        // One claims object serves the whole row, so each claim sees every earlier claim of that
        // row.
        OutputNameClaims names;
        for (qsizetype i = 0; i < sources.size(); ++i) {
            const OutputNameClaims::Claim c = names.claim(sources[i], wanted[i]);
            QCOMPARE(c.path, expected[i]);
            // A claim counts as renamed exactly when it returns a path other than the one asked
            // for.
            QCOMPARE(c.renamed, expected[i] != wanted[i]);
        }
    }

    // Four threads make 200 claims each on one shared object. Every source path is distinct, and
    // all of them want /o/x.ppt. Getting 800 distinct paths back shows that no two concurrent
    // claims were handed the same name.
    void manyThreadsNeverShareAName() {
        OutputNameClaims names;
        constexpr int perThread = 200;
        QStringList given[4];
        std::vector<std::unique_ptr<QThread>> threads;
        for (int t = 0; t < 4; ++t) {
            // Each thread appends only to its own given[t], so the lists need no lock of their
            // own.
            threads.emplace_back(QThread::create([&, t] {
                for (int i = 0; i < perThread; ++i)
                    given[t]
                        << names.claim(u"/src%1/%2/x.pptx"_s.arg(t).arg(i), u"/o/x.ppt"_s).path;
            }));
            threads.back()->start();
        }
        QSet<QString> all;
        for (int t = 0; t < 4; ++t) {
            // The lists are read only after their thread has finished, so the reading never
            // overlaps the thread's writes.
            threads[t]->wait();
            for (const QString& g : given[t])
                all.insert(g);
        }
        QCOMPARE(all.size(), 4 * perThread);
    }
};

QTEST_GUILESS_MAIN(TestOutputNames)
#include "tst_outputnames.moc"
