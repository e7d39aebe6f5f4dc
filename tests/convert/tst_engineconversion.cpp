// Conversions through the real LibreOffice engine, driven the way the converter drives the
// automation component: create, look up, Visible, Presentations.Open, SaveAs, Quit.
#include "convert/Engine.h"
#include "convert/EngineAutomation.h"
#include "convert/EnginePool.h"
#include "shell/RunError.h"
#include "support/EngineFixtures.h"
#include "support/OleFile.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <com/sun/star/container/XEnumeration.hpp>
#include <com/sun/star/container/XEnumerationAccess.hpp>
#include <memory>

using namespace orv;
using namespace orv::test;

// Runs the automation layer end to end against a real engine and checks what it writes. Each case
// opens a deck through a Presentations collection and saves it, then checks the bytes on disk and
// the slide text, which a separate reader engine reads back. Failing cases must report the file
// and the reason, and must leave folders and other files as they were. initTestCase must run
// first: it starts the reader, which builds the fixture decks, and then creates two automation
// components. convert() repeats the converter's full sequence on one component, while
// presentations() keeps a visible application open on the other. cleanupTestCase releases
// everything and requires that no engine process of this test is left running.
class TestEngineConversion : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // Paths and expected bytes of the fixture decks and bad inputs, built once by the reader
    // engine in initTestCase.
    DeckFixtures m_fix;
    // Owns the reader engine; it is reset only after m_reader in cleanupTestCase.
    std::unique_ptr<EnginePool> m_readerPool;
    std::shared_ptr<Engine> m_reader;               // builds the fixtures and reads results back
    std::unique_ptr<EngineAutomation> m_automation; // used the way the converter uses it
    // A second component whose visible instance the cases that need just an engine share; the
    // converter's Quit on the first does not reach it.
    std::unique_ptr<EngineAutomation> m_shared;
    // Created on first use by presentations() and shared by later cases, so it lives until
    // cleanupTestCase resets it before m_shared.
    std::shared_ptr<ApplicationObject> m_app;

    // Creates the folder under the temporary directory, including its parents, and returns its
    // path; a folder that already exists is reused, so data rows and repeated calls may ask for
    // the same name.
    QString folder(const QString& name) {
        const QString path = m_dir.filePath(name);
        QDir().mkpath(path);
        return path;
    }

    // One file the way the converter does it; the application is quit on every path.
    void convert(const QString& source, const QString& target) {
        // CreateObject starts the application; GetObject then looks up the running instance, and
        // that instance is the one opened from and quit, as in the converter.
        auto created = m_automation->CreateObject(kPowerPointProgId);
        auto running = m_automation->GetObject(kPowerPointProgId);
        created->setVisible(true);
        // Quit runs on both the success and the failure path, and any exception is rethrown after
        // Quit, so a failing Open or SaveAs still surfaces in the test.
        try {
            running->Presentations()->Open(source)->SaveAs(target);
        } catch (...) {
            running->Quit();
            throw;
        }
        running->Quit();
    }

    // On the first call this creates and shows an application on m_shared, not on m_automation, so
    // the Quit that convert() sends never closes it; later calls return the same application's
    // collection.
    std::shared_ptr<PresentationsObject> presentations() {
        if (!m_app) {
            m_app = m_shared->CreateObject(kPowerPointProgId);
            m_app->setVisible(true);
        }
        return m_app->Presentations();
    }

private slots:
    // The order matters: the fixtures need the reader engine, so the pool is started before
    // makeDeckFixtures, and the automation components are created only afterwards.
    void initTestCase() {
        QVERIFY(m_dir.isValid());
        // Other users may enter, so that the read-only folder case can run as one.
        QVERIFY(QFile::setPermissions(m_dir.path(), QFile::permissions(m_dir.path()) |
                                                        QFile::ReadGroup | QFile::ExeGroup |
                                                        QFile::ReadOther | QFile::ExeOther));
        // Every engine here gets the same testEngineOptions().
        m_readerPool = std::make_unique<EnginePool>(testEngineOptions());
        m_reader = m_readerPool->start();
        m_fix = makeDeckFixtures(*m_reader, folder(QStringLiteral("fixtures")));
        m_automation = std::make_unique<EngineAutomation>(testEngineOptions());
        m_shared = std::make_unique<EngineAutomation>(testEngineOptions());
    }

    // Releases in reverse order of use (the application before its component, the reader before
    // its pool) and then requires an empty list of engine processes under this test's PID.
    void cleanupTestCase() {
        m_app.reset();
        m_shared.reset();
        m_automation.reset();
        m_reader.reset();
        m_readerPool.reset();
        QCOMPARE(engineProcessesOf(QCoreApplication::applicationPid()), QList<qint64>());
    }

    // The converter's main path: the fixture is copied into its own folder first, so the listings
    // at the end can show that nothing else was created beside the source or the result.
    void pptxBecomesPowerPoint97() {
        const QString sourceFolder = folder(QStringLiteral("convert/in"));
        const QString source = sourceFolder + QStringLiteral("/Q3.pptx");
        QVERIFY(QFile::copy(m_fix.deck, source));
        const QByteArray sourceBytes = readAll(source);
        const QString target = folder(QStringLiteral("convert/out")) + QStringLiteral("/Q3.ppt");

        convert(source, target);

        // An empty result from load means the target is not a compound file; the two named streams
        // must both be present.
        const auto ole = OleFile::load(target);
        QVERIFY2(ole, "the output is not an OLE compound file");
        QVERIFY(ole->streamNames().contains(QStringLiteral("PowerPoint Document")));
        QVERIFY(ole->streamNames().contains(QStringLiteral("Current User")));
        // The embedded picture travelled with the slides.
        QVERIFY(ole->stream(QStringLiteral("Pictures")).contains(m_fix.pictureBytes));

        // Both files are read by the separate reader engine, and the source must give four slides
        // with known text on the first and last. This keeps the comparison from passing on two
        // empty readings.
        const QList<QStringList> before = slideTexts(*m_reader, source);
        QCOMPARE(before.size(), 4);
        QVERIFY(before[0].contains(QStringLiteral("Fixture deck")));
        QVERIFY(before[3].contains(QStringLiteral("South")));
        QCOMPARE(slideTexts(*m_reader, target), before);

        // The source and its folder are as they were: no lock file, no temporary file.
        QCOMPARE(readAll(source), sourceBytes);
        // Each folder must hold exactly one file, so a lock file or a leftover temporary file
        // would make these comparisons fail.
        QCOMPARE(folderListing(sourceFolder), QStringList{QStringLiteral("Q3.pptx")});
        QCOMPARE(folderListing(QFileInfo(target).path()), QStringList{QStringLiteral("Q3.ppt")});
    }

    // Every row gives a target name and the bytes the written file must begin with; the upper-case
    // row checks that the extension is matched regardless of case.
    void formatFollowsExtension_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("magic");
        QTest::newRow("upper-case PPT")
            << QStringLiteral("deck.PPT") << QByteArray("\xD0\xCF\x11\xE0", 4);
        QTest::newRow("pptx") << QStringLiteral("deck.pptx") << QByteArray("PK\x03\x04");
        QTest::newRow("odp") << QStringLiteral("deck.odp") << QByteArray("PK\x03\x04");
        QTest::newRow("pdf") << QStringLiteral("deck.pdf") << QByteArray("%PDF");
    }
    // The data tag gives each row its own folder, so targets from different rows never meet.
    void formatFollowsExtension() {
        QFETCH(QString, name);
        QFETCH(QByteArray, magic);
        const QString target =
            folder(QStringLiteral("formats/") + QLatin1String(QTest::currentDataTag())) +
            QLatin1Char('/') + name;
        presentations()->Open(m_fix.deck)->SaveAs(target);
        QVERIFY(readAll(target).startsWith(magic));
    }

    // Each row pairs an input that cannot be opened with the reason text the error message must
    // carry; the folder row passes the temporary directory itself as the source.
    void badInputFailsAtOpen_data() {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("reason");
        QTest::newRow("missing") << m_dir.filePath(QStringLiteral("nowhere/deck.pptx"))
                                 << QStringLiteral("the file does not exist");
        QTest::newRow("zero bytes") << m_fix.emptyFile << QStringLiteral("the file is empty");
        QTest::newRow("corrupt zip") << m_fix.corruptZip << QStringLiteral("the file is damaged");
        QTest::newRow("password") << m_fix.passwordDeck
                                  << QStringLiteral("the file is password-protected");
        QTest::newRow("word-processor document")
            << m_fix.wordDocument
            << QStringLiteral("the file is a word-processor document, not a presentation");
        QTest::newRow("folder") << m_dir.path() << QStringLiteral("it is a folder");
        QTest::newRow("drawing") << m_fix.drawing
                                 << QStringLiteral("the file is a drawing, not a presentation");
    }
    // presentations() is called before engineOf so that m_app exists. openDocuments counts the
    // engine's open components inside engine->call, which is given a 10-second limit. For example,
    // if one document is open before the failing Open, one must still be open afterwards.
    void badInputFailsAtOpen() {
        QFETCH(QString, source);
        QFETCH(QString, reason);
        const QStringList fixturesBefore = folderListing(QFileInfo(m_fix.deck).path());
        presentations();
        const auto engine = EngineAutomation::engineOf(*m_app);
        const auto openDocuments = [&] {
            return engine->call(std::chrono::seconds(10), QStringLiteral("count"), [&] {
                const auto documents = engine->desktop()->getComponents()->createEnumeration();
                int n = 0;
                for (; documents->hasMoreElements(); ++n)
                    documents->nextElement();
                return n;
            });
        };
        const int openBefore = openDocuments();
        int number = 0;
        // failureOf runs the call, stores its error number in number and returns the message,
        // which must begin with the source path and the row's reason.
        const QString why = failureOf([&] { presentations()->Open(source); }, &number);
        QCOMPARE(number, err::AutomationError);
        QVERIFY2(why.startsWith(QStringLiteral("Cannot open %1: %2").arg(source, reason)),
                 qPrintable(why));
        // Nothing was written beside the inputs or left open in the engine, which goes on
        // working.
        QCOMPARE(folderListing(QFileInfo(m_fix.deck).path()), fixturesBefore);
        QCOMPARE(openDocuments(), openBefore);
        // A later Open of a good deck must succeed, which shows the failure did not leave the
        // shared engine unusable.
        QVERIFY(presentations()->Open(m_fix.deck));
    }

    // First checks the fixture itself: the relationship is marked external, and the picture's
    // bytes are absent from the deck.
    void linkedPictureStaysOutside() {
        // The fixture links the picture and does not carry a copy of it.
        const QByteArray linked = readAll(m_fix.linkedDeck);
        QVERIFY(linked.contains("TargetMode=\"External\""));
        QVERIFY(!linked.contains(m_fix.outsideBytes));

        const QString target = folder(QStringLiteral("linked")) + QStringLiteral("/linked.ppt");
        convert(m_fix.linkedDeck, target);
        QVERIFY(OleFile::load(target));
        // Neither the whole picture nor the 64-byte run taken from offset 8 may appear in the
        // result, so a copy whose first bytes differ would still be found.
        QVERIFY(!readAll(target).contains(m_fix.outsideBytes));
        QVERIFY(!readAll(target).contains(m_fix.outsideBytes.mid(8, 64)));

        // Drawing the slides would fetch a link the engine follows: a PDF shows whether it did.
        // The embedded picture of the same deck does appear in its PDF.
        const QString linkedPdf = QFileInfo(target).path() + QStringLiteral("/linked.pdf");
        const QString embeddedPdf = QFileInfo(target).path() + QStringLiteral("/embedded.pdf");
        presentations()->Open(m_fix.linkedDeck)->SaveAs(linkedPdf);
        presentations()->Open(m_fix.deck)->SaveAs(embeddedPdf);
        QCOMPARE(readAll(embeddedPdf).count("/Subtype/Image"), 1);
        QCOMPARE(readAll(linkedPdf).count("/Subtype/Image"), 0);
    }

    // Each row gives a target the save must refuse, the reason it must report, and whether the
    // save runs with an unprivileged user's rights; the folder paths are only created in the test
    // function.
    void failedSaveWritesNothing_data() {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<bool>("readOnlyFolder");
        const QString out = folder(QStringLiteral("save-failures"));
        QTest::newRow("missing folder")
            << out + QStringLiteral("/missing/deck.ppt")
            << QStringLiteral("the folder %1/missing does not exist").arg(out) << false;
        QTest::newRow("read-only folder")
            << out + QStringLiteral("/read-only/deck.ppt")
            << QStringLiteral("cannot write in the folder %1/read-only (permission denied)")
                   .arg(out)
            << true;
        QTest::newRow("folder of that name")
            << out + QStringLiteral("/taken/deck.ppt")
            << QStringLiteral("a folder of that name exists") << false;
        QTest::newRow("unknown extension") << out + QStringLiteral("/plain/deck.xyz")
                                           << QStringLiteral("unknown file type \".xyz\"") << false;
        QTest::newRow("the source itself")
            << m_fix.deck << QStringLiteral("it is the file the presentation was opened from")
            << false;
    }
    // Setup runs for every row and uses mkpath, which succeeds when the folder is already there.
    // taken/deck.ppt is made as a folder, so a file of that name cannot be created.
    void failedSaveWritesNothing() {
        QFETCH(QString, target);
        QFETCH(QString, reason);
        QFETCH(bool, readOnlyFolder);
        const QString out = m_dir.filePath(QStringLiteral("save-failures"));
        QDir().mkpath(out + QStringLiteral("/read-only"));
        QDir().mkpath(out + QStringLiteral("/taken/deck.ppt"));
        QDir().mkpath(out + QStringLiteral("/plain"));
        // An older result that a failed save must leave as it was.
        const QString older = out + QStringLiteral("/read-only/deck.ppt");
        // The older result is written only when it is missing, because from the first row on its
        // folder has no write permission for anyone.
        if (!QFileInfo::exists(older))
            QVERIFY(writeFile(older, "older result"));
        QVERIFY(QFile::setPermissions(out + QStringLiteral("/read-only"),
                                      QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup |
                                          QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther));
        const QString parent = QFileInfo(target).path();
        const QStringList before = folderListing(parent);
        const QByteArray deckBytes = readAll(m_fix.deck);

        // The deck is opened before the unprivileged scope begins, so only SaveAs runs with the
        // reduced rights; initTestCase gave group and other read and enter rights on the temporary
        // directory so that user can reach it.
        const auto presentation = presentations()->Open(m_fix.deck);
        QString why;
        {
            // The optional is filled only for the read-only row, and the closing brace destroys
            // it, so the checks that follow run with the test's own rights.
            std::optional<Unprivileged> asUser;
            if (readOnlyFolder)
                asUser.emplace();
            why = failureOf([&] { presentation->SaveAs(target); });
        }
        QVERIFY2(why.startsWith(QStringLiteral("Cannot save %1: %2").arg(target, reason)),
                 qPrintable(why));
        // A refused save must leave the target's folder listing unchanged, the older result
        // intact, and the source deck byte for byte the same, including in the row whose target is
        // the source.
        QCOMPARE(folderListing(parent), before);
        QCOMPARE(readAll(older), QByteArray("older result"));
        QCOMPARE(readAll(m_fix.deck), deckBytes);
    }

    // The old file is made readable and writable by its owner only; after the save, all nine
    // owner, group and other bits must still be exactly owner read and write.
    void existingTargetIsReplaced() {
        const QString target = folder(QStringLiteral("replace")) + QStringLiteral("/deck.ppt");
        QVERIFY(writeFile(target, "older result"));
        QVERIFY(QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner));
        presentations()->Open(m_fix.deck)->SaveAs(target);
        QVERIFY(OleFile::load(target));
        // The replacement keeps the permissions of the file it replaced.
        const auto ownerGroupOther = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                     QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                     QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
        QCOMPARE(QFile::permissions(target) & ownerGroupOther,
                 QFile::ReadOwner | QFile::WriteOwner);
        // Only the target may remain in the folder, so a temporary file used for the replacement
        // must be gone.
        QCOMPARE(folderListing(QFileInfo(target).path()), QStringList{QStringLiteral("deck.ppt")});
    }

    // Names with spaces, '#', '%', an escape-like '%20' and non-ASCII letters; '#' and '%' have
    // special meaning in URLs. Each name is used for both the folder and the files.
    void unusualNamesConvert_data() {
        QTest::addColumn<QString>("name");
        QTest::newRow("spaces") << QStringLiteral("Quarterly review 2024");
        QTest::newRow("hash") << QStringLiteral("Team #4");
        QTest::newRow("percent") << QStringLiteral("100% done %20");
        QTest::newRow("non-ASCII") << QStringLiteral("Präsentation Überblick çà 日本");
    }
    // Runs the full convert() sequence for each name, with the source copied from the fixture deck
    // and the target kept in the same folder.
    void unusualNamesConvert() {
        QFETCH(QString, name);
        const QString where = folder(QStringLiteral("names/") + name);
        const QString source = where + QLatin1Char('/') + name + QStringLiteral(".pptx");
        QVERIFY(QFile::copy(m_fix.deck, source));
        const QString target = where + QLatin1Char('/') + name + QStringLiteral(".ppt");
        convert(source, target);
        const auto ole = OleFile::load(target);
        QVERIFY(ole);
        QVERIFY(ole->streamNames().contains(QStringLiteral("PowerPoint Document")));
    }
};

// Runs the tests without a GUI application object.
QTEST_GUILESS_MAIN(TestEngineConversion)
#include "tst_engineconversion.moc"
