/*
 * Tests that start-up stores a scrambled record of the sample decks found in the program folder's
 * "Samples" subfolder, and that the load button ("PushButton2") adds the recorded decks to the
 * file list. Each test builds a WindowFixture and writes dummy decks with makeSamples. It then
 * either runs the full start-up through load(), or rebuilds the form and calls its load() again.
 * The "Snapshot" setting is read back in plain form through record(), while the fixture's ui
 * captures every message and opened URL and supplies queued answers to questions.
 */
#include "base/Settings.h"
#include "filelist/FileList.h"
#include "folders/AddFolder.h"
#include "samples/Samples.h"
#include "samples/Scramble.h"
#include "support/WindowFixture.h"

#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTest>

using namespace orv;
using namespace Qt::StringLiterals;
using test::Shown;
using test::WindowFixture;

namespace {

// Reads the "Snapshot" setting, with an empty default, and unscrambles it with the same key as the
// code under test, so tests compare plain paths joined by '|'.
QString record() {
    return UnscrambleText(readSetting(u"Snapshot"_s, QString()), kScrambleKey);
}

// Puts sample decks into the fake program folder's "Samples".
QStringList makeSamples(const WindowFixture& f, const QStringList& names) {
    // Returns full paths in the order the names were given, so callers can index them: decks[1] is
    // the second name.
    QStringList paths;
    for (const QString& n : names) {
        // Joins the samples folder and the bare name with '/', the same spelling the record is
        // expected to use.
        const QString p = samplesFolder(f.platform.programFolder()) + u"/"_s + n;
        test::writeFile(p, "deck");
        paths << p;
    }
    return paths;
}

} // namespace

class TestSamples : public QObject {
    Q_OBJECT
private slots:
    void startUpRecordsTheSamplesInListingOrder() {
        WindowFixture f;
        makeSamples(f, {u"a.pptx"_s, u"b.pptx"_s});
        QVERIFY(f.load());
        // The listing's own order, whatever the file system chooses.
        const QString folder = samplesFolder(f.platform.programFolder());
        QStringList expected;
        // The expected record is built from the listing with "*.*", so the test does not depend on
        // "a.pptx" coming before "b.pptx".
        const NameArray listed = ListFilesInFolder(folder, u"*.*"_s);
        for (const QString& n : listed.elements())
            expected << folder + u"/"_s + n;
        QCOMPARE(expected.size(), 2);
        QCOMPARE(record(), expected.join(u'|'));
        // Stored scrambled, not as plain text.
        QVERIFY(!readSetting(u"Snapshot"_s, QString()).contains(u"Samples"_s));
        QCOMPARE(f.ui.messages(), QStringList());
    }

    void recordIsKeptOnceMade() {
        WindowFixture f;
        makeSamples(f, {u"a.pptx"_s});
        QVERIFY(f.load());
        const QString first = record();
        makeSamples(f, {u"later.pptx"_s});
        // "later.pptx" appears only after the record exists. Rebuilding and loading again must
        // leave the record unchanged.
        f.build();
        QVERIFY(f.form->load());
        QCOMPARE(record(), first);
    }

    void emptyOrMissingFolderRecordsNothingAndTriesAgain() {
        WindowFixture f;
        QVERIFY(f.load()); // no Samples folder at all
        // Passes only if readSetting yields an empty string in spite of the non-empty default.
        QVERIFY(readSetting(u"Snapshot"_s, u"missing"_s).isEmpty());
        QVERIFY(QDir().mkpath(samplesFolder(f.platform.programFolder())));
        f.build();
        QVERIFY(f.form->load()); // an empty folder
        QVERIFY(readSetting(u"Snapshot"_s, u"missing"_s).isEmpty());
        QCOMPARE(f.ui.messages(), QStringList());
        const QStringList decks = makeSamples(f, {u"c.pptx"_s});
        f.build();
        QVERIFY(f.form->load());
        // With one deck, the record is that single path, with no '|' separator.
        QCOMPARE(record(), decks.first());
    }

    void loadButtonAddsEachSampleOnceAndAsksEveryTime() {
        WindowFixture f;
        const QStringList decks = makeSamples(f, {u"a.pptx"_s, u"b.pptx"_s});
        QVERIFY(f.load());
        // An entry from elsewhere is added before clicking, so it stays first, and the set
        // comparison below skips entries.begin().
        f.form->fileList().add(u"/elsewhere/x.pptx"_s);
        f.ui.clear();
        auto* button = f.control<QPushButton>("PushButton2");
        QTest::mouseClick(button, Qt::LeftButton);
        QTest::mouseClick(button, Qt::LeftButton);

        const QStringList entries = f.form->fileList().entries();
        // Three entries after two clicks: the outside file plus each sample once. So the second
        // click added nothing new, although it still asked (two messages below).
        QCOMPARE(entries.size(), 3);
        // Compared as sets, because the order among the added samples is not checked.
        QCOMPARE(QSet<QString>(entries.begin() + 1, entries.end()),
                 QSet<QString>(decks.begin(), decks.end()));
        const QList<Shown> asked = f.ui.ofKind(Shown::Kind::Message);
        QCOMPARE(asked.size(), 2);
        for (const Shown& s : asked) {
            QCOMPARE(s.text, openSamplesQuestion());
            QCOMPARE(s.buttons, MsgButtons::YesNo);
            QCOMPARE(s.icon, MsgIcon::None);
            QCOMPARE(s.caption, u"Orvalis"_s);
        }
        // No answer was queued, and no URL may be opened.
        QVERIFY(f.ui.ofKind(Shown::Kind::OpenUrl).isEmpty());
    }

    void yesOpensTheSamplesFolder() {
        WindowFixture f;
        makeSamples(f, {u"a.pptx"_s});
        QVERIFY(f.load());
        // The Yes answers the question that the click shows.
        f.ui.answers.enqueue(MsgAnswer::Yes);
        QTest::mouseClick(f.control<QPushButton>("PushButton2"), Qt::LeftButton);
        const QList<Shown> opened = f.ui.ofKind(Shown::Kind::OpenUrl);
        QCOMPARE(opened.size(), 1);
        QVERIFY(opened[0].url.isLocalFile());
        // Canonical paths are compared, so differences of spelling or symlinks in the URL's path
        // do not matter.
        QCOMPARE(QDir(opened[0].url.toLocalFile()).canonicalPath(),
                 QDir(samplesFolder(f.platform.programFolder())).canonicalPath());
    }

    void deletedAndLaterFilesAreNotOffered() {
        WindowFixture f;
        const QStringList decks = makeSamples(f, {u"keep.pptx"_s, u"gone.pptx"_s});
        QVERIFY(f.load());
        // "gone.pptx" is deleted after the record was made, and "later.pptx" is added, so only
        // "keep.pptx" may be added.
        QVERIFY(QFile::remove(decks[1]));
        makeSamples(f, {u"later.pptx"_s});
        QTest::mouseClick(f.control<QPushButton>("PushButton2"), Qt::LeftButton);
        QCOMPARE(f.form->fileList().entries(), QStringList{decks[0]});
        QCOMPARE(f.ui.ofKind(Shown::Kind::Message).size(), 1); // the question, no error
    }

    void noRecordAddsNothingAndStillAsks() {
        WindowFixture f;
        makeSamples(f, {u"a.pptx"_s});
        f.build(); // no start-up: nothing was recorded
        FileList& list = f.form->fileList();
        // Calls AddSampleFiles directly. build() skipped start-up, so there is no record: nothing
        // is added, yet the question is still the only message.
        AddSampleFiles(list, f.ui, nullptr, f.platform.programFolder());
        QCOMPARE(list.count(), 0);
        QCOMPARE(f.ui.messages(), QStringList{openSamplesQuestion()});
    }
};

QTEST_MAIN(TestSamples)
#include "tst_samples.moc"
