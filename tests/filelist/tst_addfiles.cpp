/*
 * Tests the add-files button and the helpers behind it: the open dialog's caption and filter, how
 * chosen files are appended, the refusal of a selection whose result text is too long, and the box
 * shown when the dialog fails. WindowFixture loads the form with a scripted interaction whose
 * queued file lists answer the dialog one per click; when nothing is queued the dialog is
 * cancelled. The last tests call the pure helpers directly: openResultText builds the text the
 * dialog returns, and qtNameFilter turns a bar-separated filter into Qt's form.
 */
#include "base/AppInfo.h"
#include "base/ErrorReport.h"
#include "base/RunError.h"
#include "filelist/CommonDialog.h"
#include "filelist/FileList.h"
#include "support/WindowFixture.h"

#include <QPushButton>
#include <QTest>

using namespace orv;
using namespace Qt::StringLiterals;
using test::Shown;
using test::WindowFixture;

namespace {

// The message shown when a selection is too long, with bare carriage returns as its line breaks.
const QString kTooMany =
    u"You've selected too many files to add.\r\rPlease try adding via the \"Add All\" button."_s;

// Files in one folder whose dialog result text is exactly `length` characters long.
QStringList selectionOfLength(int length) {
    const QString folder = u"/d"_s;
    QStringList files;
    // The count starts with the folder; each name adds one NUL and its own characters, as
    // openResultText joins them.
    int used = int(folder.size());
    int i = 0;
    while (length - used > 0) {
        const int left = length - used - 1; // one NUL before each name
        // Names are 100 long while more than 120 characters are left, then the last takes all the
        // rest: for 30000, 296 names of 100 bring the count to 29898 and a last name of 101 ends
        // it at exactly 30000.
        const int size = left > 120 ? 100 : left;
        // A six-digit counter keeps the names distinct, and x characters pad each name to its
        // size.
        QString name = u"%1"_s.arg(i++, 6, 10, QLatin1Char('0'));
        name += QString(size - name.size(), QLatin1Char('x'));
        files << folder + QLatin1Char('/') + name;
        used += 1 + size;
    }
    return files;
}

} // namespace

class TestAddFiles : public QObject {
    Q_OBJECT
private slots:
    void init() { setAppTitle(kDisplayName); }

    void dialogSettings() {
        WindowFixture f;
        QVERIFY(f.load());
        QTest::mouseClick(f.control<QPushButton>("PushButton3"), Qt::LeftButton);
        QCOMPARE(f.ui.shown.size(), 1); // cancelled: nothing else shows
        const Shown& dialog = f.ui.shown[0];
        QCOMPARE(dialog.kind, Shown::Kind::OpenFiles);
        QCOMPARE(dialog.caption, u"Add File(s) - Hold Ctrl to select multiple files"_s);
        // The filter reaches the dialog already in Qt's form, the conversion nameFilter_data
        // checks for this command's filter.
        QCOMPARE(dialog.defaultText, u"PowerPoint Files (*.pptx)"_s);
        QCOMPARE(f.form->fileList().count(), 0);
    }

    void chosenFilesAreAdded_data() {
        QTest::addColumn<QStringList>("chosen");
        QTest::addColumn<QStringList>("added");
        // A single file is taken exactly as returned, double slash included; the "joined paths
        // collapsed" row shows that with several files doubled separators are removed.
        QTest::newRow("one file, exactly as returned")
            << QStringList{u"/data//decks/q3.pptx"_s} << QStringList{u"/data//decks/q3.pptx"_s};
        QTest::newRow("three files, in the dialog's order")
            << QStringList{u"/data/b.pptx"_s, u"/data/a.pptx"_s, u"/data/c d.PPTX"_s}
            << QStringList{u"/data/b.pptx"_s, u"/data/a.pptx"_s, u"/data/c d.PPTX"_s};
        QTest::newRow("files in the root")
            << QStringList{u"/a.pptx"_s, u"/b.pptx"_s} << QStringList{u"/a.pptx"_s, u"/b.pptx"_s};
        QTest::newRow("joined paths collapsed")
            << QStringList{u"/data//x/a.pptx"_s, u"/data//x/b.pptx"_s}
            << QStringList{u"/data/x/a.pptx"_s, u"/data/x/b.pptx"_s};
        QTest::newRow("names as typed")
            << QStringList{u"/data/Zoë – draft.pptx"_s, u"/data/#1 100%.pptx"_s}
            << QStringList{u"/data/Zoë – draft.pptx"_s, u"/data/#1 100%.pptx"_s};
    }
    void chosenFilesAreAdded() {
        QFETCH(QStringList, chosen);
        QFETCH(QStringList, added);
        WindowFixture f;
        QVERIFY(f.load());
        // The entry added beforehand must stay first, with the chosen files after it.
        f.form->fileList().add(u"/kept.pptx"_s);
        f.ui.files.enqueue(chosen);
        QTest::mouseClick(f.control<QPushButton>("PushButton3"), Qt::LeftButton);
        QCOMPARE(f.form->fileList().entries(), QStringList{u"/kept.pptx"_s} + added);
        QCOMPARE(f.ui.messages().size(), 0);
    }

    // The list keeps duplicates: a file chosen again is appended again.
    void chosenTwiceStandsTwice() {
        WindowFixture f;
        QVERIFY(f.load());
        f.ui.files.enqueue({u"/data/a.pptx"_s});
        f.ui.files.enqueue({u"/data/a.pptx"_s, u"/data/b.pptx"_s});
        auto* add = f.control<QPushButton>("PushButton3");
        QTest::mouseClick(add, Qt::LeftButton);
        QTest::mouseClick(add, Qt::LeftButton);
        QCOMPARE(f.form->fileList().entries(),
                 (QStringList{u"/data/a.pptx"_s, u"/data/a.pptx"_s, u"/data/b.pptx"_s}));
    }

    void tooManyFiles_data() {
        QTest::addColumn<int>("length");
        QTest::addColumn<bool>("fits");
        // The limit falls between 30000 and 30001 characters of result text: at 30000 every file
        // is added, one more and none is.
        QTest::newRow("30000 characters fit") << 30000 << true;
        QTest::newRow("30001 characters") << 30001 << false;
        QTest::newRow("far too many") << 200000 << false;
    }
    void tooManyFiles() {
        QFETCH(int, length);
        QFETCH(bool, fits);
        const QStringList chosen = selectionOfLength(length);
        // Confirms the helper built exactly the intended length, so the rows test the limit and
        // not the helper.
        QCOMPARE(openResultText(chosen).size(), length);
        WindowFixture f;
        QVERIFY(f.load());
        f.ui.files.enqueue(chosen);
        QTest::mouseClick(f.control<QPushButton>("PushButton3"), Qt::LeftButton);
        if (fits) {
            QCOMPARE(f.form->fileList().entries(), chosen);
            QCOMPARE(f.ui.messages().size(), 0);
            return;
        }
        // Over the limit no file is added, not even the first ones, and a single box with only an
        // OK button and no icon says why.
        QCOMPARE(f.form->fileList().count(), 0);
        QCOMPARE(f.ui.messages(), QStringList{kTooMany});
        const Shown& box = f.ui.ofKind(Shown::Kind::Message)[0];
        QCOMPARE(box.caption, u"Orvalis"_s);
        QCOMPARE(box.buttons, MsgButtons::Ok);
        QCOMPARE(box.icon, MsgIcon::None);
    }

    // Any other error from the dialog is caught by the click handler and shown as the standard
    // error box for its location, and the queued file is not added.
    void otherDialogFailureIsReportedAtLine112() {
        WindowFixture f;
        QVERIFY(f.load());
        f.ui.files.enqueue({u"/data/a.pptx"_s});
        // Throwing when the open dialog is shown makes the dialog itself fail.
        f.ui.onShow = [](const Shown& s) {
            if (s.kind == Shown::Kind::OpenFiles)
                throw RunError(err::InternalError, u"The dialog broke"_s);
        };
        QTest::mouseClick(f.control<QPushButton>("PushButton3"), Qt::LeftButton);
        QCOMPARE(f.ui.messages(),
                 QStringList{errorBoxText(u"The dialog broke"_s,
                                          test::formLocation("PushButton3_Click"), 112)});
        QCOMPARE(f.form->fileList().count(), 0);
    }

    // The second click is cancelled; the count staying at 2 shows that it does not add the first
    // click's files again.
    void previousChoiceNeverLeaks() {
        WindowFixture f;
        QVERIFY(f.load());
        f.ui.files.enqueue({u"/data/a.pptx"_s, u"/data/b.pptx"_s});
        auto* add = f.control<QPushButton>("PushButton3");
        QTest::mouseClick(add, Qt::LeftButton);
        QTest::mouseClick(add, Qt::LeftButton); // cancelled
        QCOMPARE(f.form->fileList().count(), 2);
    }

    void resultText_data() {
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QString>("text");
        const QChar nul(u'\0');
        QTest::newRow("none") << QStringList() << QString();
        QTest::newRow("one") << QStringList{u"/d/a.pptx"_s} << u"/d/a.pptx"_s;
        // Two or more files give their common folder followed by each path relative to it, all
        // separated by NUL.
        QTest::newRow("two") << QStringList{u"/d/e/a.pptx"_s, u"/d/e/b.pptx"_s}
                             << u"/d/e"_s + nul + u"a.pptx"_s + nul + u"b.pptx"_s;
        // In the root the folder part is "/" itself.
        QTest::newRow("root") << QStringList{u"/a.pptx"_s, u"/b.pptx"_s}
                              << u"/"_s + nul + u"a.pptx"_s + nul + u"b.pptx"_s;
        QTest::newRow("different folders: relative to the common one")
            << QStringList{u"/d/x/a.pptx"_s, u"/d/y/b.pptx"_s, u"/d/c.pptx"_s}
            << u"/d"_s + nul + u"x/a.pptx"_s + nul + u"y/b.pptx"_s + nul + u"c.pptx"_s;
        // Folders are compared by whole path parts, so /d/ab and /d/abc share /d and not /d/ab.
        QTest::newRow("a folder name that is a prefix of another")
            << QStringList{u"/d/ab/a.pptx"_s, u"/d/abc/b.pptx"_s}
            << u"/d"_s + nul + u"ab/a.pptx"_s + nul + u"abc/b.pptx"_s;
    }
    void resultText() {
        QFETCH(QStringList, files);
        QFETCH(QString, text);
        QCOMPARE(openResultText(files), text);
    }

    // Each "description|patterns" pair becomes "description (patterns)", pairs joined by ";;",
    // with semicolons between patterns turned into spaces; a description that already ends in its
    // patterns does not get them twice.
    void nameFilter_data() {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("qt");
        QTest::newRow("the command's") << "PowerPoint Files (*.pptx)|*.pptx"
                                       << "PowerPoint Files (*.pptx)";
        QTest::newRow("description without patterns") << "Decks|*.pptx;*.ppt"
                                                      << "Decks (*.pptx *.ppt)";
        QTest::newRow("two entries") << "Decks|*.pptx|All|*.*"
                                     << "Decks (*.pptx);;All (*.*)";
    }
    void nameFilter() {
        QFETCH(QString, filter);
        QFETCH(QString, qt);
        QCOMPARE(qtNameFilter(filter), qt);
    }

    // With several files returned, showOpen keeps only the first in fileName.
    void singleSelectionKeepsTheFirst() {
        test::ScriptedInteraction ui;
        ui.files.enqueue({u"/d/a.pptx"_s, u"/d/b.pptx"_s});
        CommonDialog dialog(ui, nullptr);
        dialog.showOpen();
        QCOMPARE(dialog.fileName, u"/d/a.pptx"_s);
    }
};

QTEST_MAIN(TestAddFiles)
#include "tst_addfiles.moc"
