/*
 * Tests elidePath, which shortens a path to fit a pixel width. The folders give way first, the
 * file name stays whole while it fits, and a name too long on its own keeps at least its
 * extension. Each check measures the result with the same bold 9-point font metrics that are
 * passed to elidePath. Widths come from sample texts rather than fixed pixel counts.
 */
#include "filelist/PathElide.h"

#include <QApplication>
#include <QFont>
#include <QTest>

using namespace orv;
using namespace Qt::StringLiterals;

namespace {

// A single ellipsis character. A result contains it only when something was shortened.
const QString kEllipsis = QString(QChar(0x2026));

} // namespace

class TestPathElide : public QObject {
    Q_OBJECT

    QFontMetrics metrics() const {
        // Built the same way on every call, so the widths measured in a test match what elidePath
        // measures.
        QFont f(u"Arial"_s);
        f.setPointSizeF(9);
        f.setBold(true);
        return QFontMetrics(f);
    }

private slots:
    // Widths are given as the width of a text of the row, so that the rows hold with any font.
    void shortened_data() {
        // roomOf is a text whose width is the room given. keeps must end the result, starts must
        // begin it, and shortened says whether an ellipsis appears.
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("roomOf");
        QTest::addColumn<QString>("keeps");  // the end that must show whole
        QTest::addColumn<QString>("starts"); // the start that must show
        QTest::addColumn<bool>("shortened");
        const QString folders =
            u"/home/alex/Department of Regional Sales and Marketing Communications/"
            "2024 Quarterly Reviews/"_s;
        QTest::newRow("fits: as it is") << u"/srv/a.pptx"_s << u"/srv/a.pptx and more"_s
                                        << u"/srv/a.pptx"_s << u"/srv/"_s << false;
        QTest::newRow("long folders give way, the name stays")
            << folders + u"Q3 deck.pptx"_s << u"/home/alex/Depart…/Q3 deck.pptx"_s
            << u"/Q3 deck.pptx"_s << u"/h"_s << true;
        QTest::newRow("the last folder's end shows before the name")
            << folders + u"a.pptx"_s << u"/home/alex/Department of Regional …/a.pptx"_s
            << u"Reviews/a.pptx"_s << u"/home"_s << true;
        // A sixty-letter name cannot fit in room for nineteen letters. The result keeps ".pptx" at
        // the end and starts with the name's own letters.
        QTest::newRow("a name too long by itself keeps its extension")
            << u"/srv/"_s + QString(60, u'n') + u".pptx"_s << u"nnnnnnnnnnnnnnnnnnn"_s << u".pptx"_s
            << u"n"_s << true;
        QTest::newRow("no folder at all")
            << QString(60, u'n') + u".pptx"_s << u"nnnnnnnnnnnnnnnnnnn"_s << u".pptx"_s << u"n"_s
            << true;
    }
    // Every row checks four things: the result fits the width, ends and starts as given, and has
    // an ellipsis exactly when shortened. An unshortened path must come back unchanged.
    void shortened() {
        QFETCH(QString, path);
        QFETCH(QString, roomOf);
        QFETCH(QString, keeps);
        QFETCH(QString, starts);
        QFETCH(bool, shortened);
        const QFontMetrics fm = metrics();
        const int width = fm.horizontalAdvance(roomOf);
        const QString shown = elidePath(path, fm, width);
        QVERIFY2(fm.horizontalAdvance(shown) <= width, qPrintable(shown));
        QVERIFY2(shown.endsWith(keeps), qPrintable(shown));
        QVERIFY2(shown.startsWith(starts), qPrintable(shown));
        QCOMPARE(shown.contains(kEllipsis), shortened);
        if (!shortened)
            QCOMPARE(shown, path);
    }

    // Whatever the width, the result fits and never cuts into a name that could show whole.
    void everyWidthFits() {
        const QFontMetrics fm = metrics();
        const QString path = u"/home/alex/Reports and Plans/2024/Quarter three review.pptx"_s;
        const QString name = u"Quarter three review.pptx"_s;
        // The width of an ellipsis, a slash and the name. From this width on, the name must show
        // whole.
        const int nameWithRoom = fm.horizontalAdvance(kEllipsis + u'/' + name);
        // Steps one pixel at a time from 20 to ten pixels past the full path, so the cases where
        // the full path fits are covered too.
        for (int width = 20; width <= fm.horizontalAdvance(path) + 10; ++width) {
            const QString shown = elidePath(path, fm, width);
            QVERIFY2(fm.horizontalAdvance(shown) <= width,
                     qPrintable(QString::number(width) + u' ' + shown));
            if (width >= nameWithRoom)
                QVERIFY2(shown.endsWith(u'/' + name),
                         qPrintable(QString::number(width) + u' ' + shown));
        }
    }

    // The fourth argument makes a backslash the separator. The name after the last backslash must
    // still end the result.
    void otherSeparator() {
        const QFontMetrics fm = metrics();
        const QString path = u"C:\\Users\\alex\\Department of Sales\\Reports\\q3.pptx"_s;
        const QString shown =
            elidePath(path, fm, fm.horizontalAdvance(u"C:\\Users\\…\\q3.pptx"_s), u'\\');
        QVERIFY2(shown.endsWith(u"\\q3.pptx"_s), qPrintable(shown));
        QVERIFY(shown.startsWith(u"C:"_s));
    }
};

QTEST_MAIN(TestPathElide)
#include "tst_pathelide.moc"
