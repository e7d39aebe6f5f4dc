// Conversions through the real LibreOffice engine, driven the way the converter drives the
// automation component: create, look up, Visible, Presentations.Open, SaveAs, Quit.
#include "base/RunError.h"
#include "engine/Engine.h"
#include "engine/EngineAutomation.h"
#include "engine/EngineDocuments.h"
#include "engine/EnginePool.h"
#include "support/EngineFixtures.h"
#include "support/OleFile.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <com/sun/star/beans/XPropertySet.hpp>
#include <com/sun/star/configuration/theDefaultProvider.hpp>
#include <com/sun/star/container/XEnumeration.hpp>
#include <com/sun/star/container/XEnumerationAccess.hpp>
#include <com/sun/star/container/XNameContainer.hpp>
#include <com/sun/star/container/XNameReplace.hpp>
#include <com/sun/star/document/MacroExecMode.hpp>
#include <com/sun/star/document/UpdateDocMode.hpp>
#include <com/sun/star/document/XEmbeddedScripts.hpp>
#include <com/sun/star/document/XEventsSupplier.hpp>
#include <com/sun/star/frame/XLoadable.hpp>
#include <com/sun/star/frame/XModel.hpp>
#include <com/sun/star/frame/XStorable.hpp>
#include <com/sun/star/io/IOException.hpp>
#include <com/sun/star/lang/XMultiServiceFactory.hpp>
#include <com/sun/star/script/XLibraryContainer.hpp>
#include <com/sun/star/script/provider/XScript.hpp>
#include <com/sun/star/script/provider/XScriptProviderSupplier.hpp>
#include <com/sun/star/util/XChangesBatch.hpp>
#include <fcntl.h>
#include <memory>
#include <sys/mount.h>
#include <sys/statvfs.h>

using namespace orv;
using namespace orv::test;
using namespace std::chrono_literals;
namespace css = com::sun::star;

namespace {

// The open flags (O_RDONLY, O_RDWR, ...) of each descriptor `pid` holds on `path`.
QList<int> openModesOf(qint64 pid, const QString& path) {
    QList<int> modes;
    // Each entry under /proc/<pid>/fd is a symlink named by the descriptor number, pointing at the
    // open file.
    const QString fds = QStringLiteral("/proc/%1/fd").arg(pid);
    // Links in /proc point at resolved paths, so the wanted path is resolved the same way before
    // comparing.
    const QString wanted = QFileInfo(path).canonicalFilePath();
    // QDir::System is included so that descriptor links which do not resolve to a regular file are
    // listed as well.
    for (const QString& fd : QDir(fds).entryList(QDir::Files | QDir::System)) {
        if (QFileInfo(fds + QLatin1Char('/') + fd).symLinkTarget() != wanted)
            continue;
        // "flags:\t0100002" (octal) in fdinfo.
        for (const QByteArray& line :
             readAll(QStringLiteral("/proc/%1/fdinfo/%2").arg(pid).arg(fd)).split('\n'))
            if (line.startsWith("flags:"))
                modes << int(line.mid(6).trimmed().toUInt(nullptr, 8) & O_ACCMODE);
    }
    // There is one entry per descriptor, so a file held twice yields two entries, and a file not
    // held yields an empty list.
    return modes;
}

// Sets the engine's macro security: `relaxed` lets every macro run without asking.
void setMacroLock(Engine& engine, bool relaxed) {
    engine.call(10s, QStringLiteral("macro settings"), [&] {
        using namespace css;
        const uno::Reference<lang::XMultiServiceFactory> provider =
            configuration::theDefaultProvider::get(engine.context());
        // An update access on the Scripting node gives a writable view of that part of the
        // engine's configuration.
        const uno::Reference<beans::XPropertySet> node(
            provider->createInstanceWithArguments(
                "com.sun.star.configuration.ConfigurationUpdateAccess",
                lo::seq<uno::Any>({uno::Any(
                    lo::prop("nodepath",
                             rtl::OUString("/org.openoffice.Office.Common/Security/Scripting")))})),
            uno::UNO_QUERY_THROW);
        // Relaxed writes level 0 and otherwise writes 3, and the execution switch is set to the
        // opposite of relaxed.
        node->setPropertyValue("MacroSecurityLevel", uno::Any(sal_Int32(relaxed ? 0 : 3)));
        node->setPropertyValue("DisableMacrosExecution", uno::Any(!relaxed));
        // The new values reach the engine's configuration only when the batch is committed;
        // without this step both settings would be dropped.
        uno::Reference<util::XChangesBatch>(node, uno::UNO_QUERY_THROW)->commitChanges();
    });
}

// This is the address of Sub Main in Module1 of the document's own Standard library.
// writeMacroDeck binds it to the load event and runLoadMacro invokes it, so both refer to the same
// macro.
const char* const kLoadMacro =
    "vnd.sun.star.script:Standard.Module1.Main?language=Basic&location=document";

// Whether a loaded document may run its own macros; when it may, its load macro is run, as the
// engine runs it on the load event of a deck opened with a view (a hidden load fires none).
bool runLoadMacro(Engine& engine, const css::uno::Reference<css::lang::XComponent>& document) {
    using namespace css;
    return engine.call(30s, QStringLiteral("load macro"), [&] {
        const bool allowed =
            uno::Reference<document::XEmbeddedScripts>(document, uno::UNO_QUERY_THROW)
                ->getAllowMacroExecution();
        // When the document was loaded without macro permission, nothing is invoked and the marker
        // cannot be written from here.
        if (!allowed)
            return false;
        // Errors raised by the macro are swallowed: the return value says only whether running was
        // allowed, and the marker file shows whether the macro actually ran.
        try {
            uno::Sequence<sal_Int16> outIndex;
            uno::Sequence<uno::Any> out;
            uno::Reference<script::provider::XScriptProviderSupplier>(document,
                                                                      uno::UNO_QUERY_THROW)
                ->getScriptProvider()
                ->getScript(rtl::OUString::createFromAscii(kLoadMacro))
                ->invoke({}, outIndex, out);
        } catch (const uno::Exception&) {
        }
        return true;
    });
}

// A presentation whose Basic macro, bound to its load event, writes `marker`.
void writeMacroDeck(Engine& engine, const QString& fileName, const QString& marker) {
    engine.call(30s, QStringLiteral("macro deck"), [&] {
        using namespace css;
        // The model is created through the service manager rather than loaded, and initNew gives
        // it an empty presentation to build on.
        const uno::Reference<frame::XLoadable> model(
            engine.context()->getServiceManager()->createInstanceWithContext(
                "com.sun.star.presentation.PresentationDocument", engine.context()),
            uno::UNO_QUERY_THROW);
        model->initNew();
        const uno::Reference<script::XLibraryContainer> libraries(
            uno::Reference<beans::XPropertySet>(model, uno::UNO_QUERY_THROW)
                ->getPropertyValue("BasicLibraries"),
            uno::UNO_QUERY_THROW);
        // The library is created only when the new document does not already have it, because
        // creating an existing name would fail.
        if (!libraries->hasByName("Standard"))
            libraries->createLibrary("Standard");
        const uno::Reference<container::XNameContainer> standard(libraries->getByName("Standard"),
                                                                 uno::UNO_QUERY_THROW);
        // The Basic code opens the marker path and writes "ran" into it, so the marker exists only
        // after a run.
        const QString code = QStringLiteral("Sub Main\n  Dim n As Integer\n  n = FreeFile\n"
                                            "  Open \"%1\" For Output As #n\n"
                                            "  Print #n, \"ran\"\n  Close #n\nEnd Sub\n")
                                 .arg(marker);
        standard->insertByName("Module1", uno::Any(lo::toOU(code)));
        // The event descriptor names a script binding and the same macro address that runLoadMacro
        // invokes.
        const auto binding =
            uno::Any(lo::props({lo::prop("EventType", rtl::OUString("Script")),
                                lo::prop("Script", rtl::OUString::createFromAscii(kLoadMacro))}));
        const uno::Reference<container::XNameReplace> events =
            uno::Reference<document::XEventsSupplier>(model, uno::UNO_QUERY_THROW)->getEvents();
        events->replaceByName("OnLoad", binding);
        // The deck is stored in the engine's own presentation format, so its Basic library and
        // event binding are kept in the file.
        uno::Reference<frame::XStorable>(model, uno::UNO_QUERY_THROW)
            ->storeToURL(lo::fileUrl(fileName),
                         lo::props({lo::prop("FilterName", rtl::OUString("impress8"))}));
        // The model was never attached to a frame, so it is disposed explicitly; otherwise it
        // would stay open in the engine.
        uno::Reference<lang::XComponent>(model, uno::UNO_QUERY_THROW)->dispose();
    });
}

} // namespace

class TestEngineConversion : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // Paths and bytes of the fixture decks, built once in initTestCase with the reader engine.
    DeckFixtures m_fix;
    std::unique_ptr<EnginePool> m_readerPool;
    std::shared_ptr<Engine> m_reader;               // builds the fixtures and reads results back
    std::unique_ptr<EngineAutomation> m_automation; // used the way the converter uses it
    // A second component whose visible instance the cases that need just an engine share; the
    // converter's Quit on the first does not reach it.
    std::unique_ptr<EngineAutomation> m_shared;
    // Created on first use by presentations() and then kept for all the cases that share it.
    std::shared_ptr<ApplicationObject> m_app;

    // One file the way the converter does it; the application is quit on every path.
    void convert(const QString& source, const QString& target) {
        // Like the converter, this creates the application and then looks up the running one, and
        // the presentation is opened through the looked-up object.
        auto created = m_automation->CreateObject(kPowerPointProgId);
        auto running = m_automation->GetObject(kPowerPointProgId);
        created->setVisible(true);
        try {
            running->Presentations()->Open(source)->SaveAs(target);
        } catch (...) {
            // Quit runs before the error is rethrown, so a failed conversion does not leave the
            // application running for the next case.
            running->Quit();
            throw;
        }
        running->Quit();
    }

    std::shared_ptr<PresentationsObject> presentations() {
        // Only the first call creates and shows the application; later calls reuse it, and nothing
        // here ever quits it.
        if (!m_app) {
            m_app = m_shared->CreateObject(kPowerPointProgId);
            m_app->setVisible(true);
        }
        return m_app->Presentations();
    }

private slots:
    void initTestCase() {
        // Every fixture and result lives under this one temporary folder.
        QVERIFY(m_dir.isValid());
        // Other users may enter, so that the read-only folder case can run as one.
        QVERIFY(QFile::setPermissions(m_dir.path(), QFile::permissions(m_dir.path()) |
                                                        QFile::ReadGroup | QFile::ExeGroup |
                                                        QFile::ReadOther | QFile::ExeOther));
        // The reader engine starts first because the fixtures are built with it.
        m_readerPool = std::make_unique<EnginePool>(testEngineOptions());
        m_reader = m_readerPool->start();
        m_fix = makeDeckFixtures(*m_reader, makeFolder(m_dir, QStringLiteral("fixtures")));
        m_automation = std::make_unique<EngineAutomation>(testEngineOptions());
        m_shared = std::make_unique<EngineAutomation>(testEngineOptions());
    }

    void cleanupTestCase() {
        // Teardown goes from user to provider: the application before its automation, and the
        // reader before its pool.
        m_app.reset();
        m_shared.reset();
        m_automation.reset();
        m_reader.reset();
        m_readerPool.reset();
        // After teardown, no engine process started for this test may be left running.
        QCOMPARE(engineProcessesOf(QCoreApplication::applicationPid()), QList<qint64>());
    }

    void pptxBecomesPowerPoint97() {
        const QString sourceFolder = makeFolder(m_dir, QStringLiteral("convert/in"));
        const QString source = sourceFolder + QStringLiteral("/Q3.pptx");
        QVERIFY(QFile::copy(m_fix.deck, source));
        const QByteArray sourceBytes = readAll(source);
        const QString target =
            makeFolder(m_dir, QStringLiteral("convert/out")) + QStringLiteral("/Q3.ppt");

        convert(source, target);

        // A PowerPoint 97 file is an OLE compound file with these two streams.
        const auto ole = OleFile::load(target);
        QVERIFY2(ole, "the output is not an OLE compound file");
        QVERIFY(ole->streamNames().contains(QStringLiteral("PowerPoint Document")));
        QVERIFY(ole->streamNames().contains(QStringLiteral("Current User")));
        // The embedded picture travelled with the slides.
        QVERIFY(ole->stream(QStringLiteral("Pictures")).contains(m_fix.pictureBytes));

        // The reader engine reads the text of each slide back. The source has four slides, and the
        // target must show exactly the same texts.
        const QList<QStringList> before = slideTexts(*m_reader, source);
        QCOMPARE(before.size(), 4);
        QVERIFY(before[0].contains(QStringLiteral("Fixture deck")));
        QVERIFY(before[3].contains(QStringLiteral("South")));
        QCOMPARE(slideTexts(*m_reader, target), before);

        // The source and its folder are as they were: no lock file, no temporary file.
        QCOMPARE(readAll(source), sourceBytes);
        // The listings prove that the conversion left no lock file or temporary file beside either
        // file.
        QCOMPARE(folderListing(sourceFolder), QStringList{QStringLiteral("Q3.pptx")});
        QCOMPARE(folderListing(QFileInfo(target).path()), QStringList{QStringLiteral("Q3.ppt")});
    }

    void formatFollowsExtension_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("magic");
        // The target's first bytes must match the signature of the format its extension names. The
        // upper-case row checks that the extension is matched without regard to case.
        QTest::newRow("upper-case PPT")
            << QStringLiteral("deck.PPT") << QByteArray("\xD0\xCF\x11\xE0", 4);
        QTest::newRow("pptx") << QStringLiteral("deck.pptx") << QByteArray("PK\x03\x04");
        QTest::newRow("odp") << QStringLiteral("deck.odp") << QByteArray("PK\x03\x04");
        QTest::newRow("pdf") << QStringLiteral("deck.pdf") << QByteArray("%PDF");
    }
    void formatFollowsExtension() {
        QFETCH(QString, name);
        QFETCH(QByteArray, magic);
        // Each row writes into a folder named after its data tag, so the rows do not see each
        // other's files.
        const QString target =
            makeFolder(m_dir, QStringLiteral("formats/") + QLatin1String(QTest::currentDataTag())) +
            QLatin1Char('/') + name;
        presentations()->Open(m_fix.deck)->SaveAs(target);
        QVERIFY(readAll(target).startsWith(magic));
    }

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
    void badInputFailsAtOpen() {
        QFETCH(QString, source);
        QFETCH(QString, reason);
        const QStringList fixturesBefore = folderListing(QFileInfo(m_fix.deck).path());
        presentations();
        // The engine behind the shared application is the one whose open documents are counted.
        const auto engine = EngineAutomation::engineOf(*m_app);
        const auto openDocuments = [&] {
            // The desktop's components are counted to show that a failed open leaves no document
            // behind.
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
        // failureOf returns the message of the error raised, and it stores that error's number in
        // number.
        const QString why = failureOf([&] { presentations()->Open(source); }, &number);
        QCOMPARE(number, err::AutomationError);
        // Only the start of the message is compared, so any detail after the reason does not
        // affect the result.
        QVERIFY2(why.startsWith(QStringLiteral("Cannot open %1: %2").arg(source, reason)),
                 qPrintable(why));
        // Nothing was written beside the inputs or left open in the engine, which goes on
        // working.
        QCOMPARE(folderListing(QFileInfo(m_fix.deck).path()), fixturesBefore);
        QCOMPARE(openDocuments(), openBefore);
        // A good deck still opens afterwards, showing the engine survived the failure.
        QVERIFY(presentations()->Open(m_fix.deck));
    }

    void linkedPictureStaysOutside() {
        // The fixture links the picture and does not carry a copy of it.
        const QByteArray linked = readAll(m_fix.linkedDeck);
        // These checks look at the raw bytes of the fixture file.
        QVERIFY(linked.contains("TargetMode=\"External\""));
        QVERIFY(!linked.contains(m_fix.outsideBytes));

        const QString target =
            makeFolder(m_dir, QStringLiteral("linked")) + QStringLiteral("/linked.ppt");
        convert(m_fix.linkedDeck, target);
        QVERIFY(OleFile::load(target));
        QVERIFY(!readAll(target).contains(m_fix.outsideBytes));
        // A 64-byte slice of the picture is searched for too, so a partial copy of it is also
        // caught.
        QVERIFY(!readAll(target).contains(m_fix.outsideBytes.mid(8, 64)));

        // Drawing the slides would fetch a link the engine follows: a PDF shows whether it did.
        // The embedded picture of the same deck does appear in its PDF.
        const QString linkedPdf = QFileInfo(target).path() + QStringLiteral("/linked.pdf");
        const QString embeddedPdf = QFileInfo(target).path() + QStringLiteral("/embedded.pdf");
        presentations()->Open(m_fix.linkedDeck)->SaveAs(linkedPdf);
        presentations()->Open(m_fix.deck)->SaveAs(embeddedPdf);
        // The PDF of the deck with the embedded picture holds one image. The PDF of the linked
        // deck holds none, so the engine did not fetch the link while drawing.
        QCOMPARE(readAll(embeddedPdf).count("/Subtype/Image"), 1);
        QCOMPARE(readAll(linkedPdf).count("/Subtype/Image"), 0);
    }

    void failedSaveWritesNothing_data() {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<bool>("readOnlyFolder");
        const QString out = makeFolder(m_dir, QStringLiteral("save-failures"));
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
    void failedSaveWritesNothing() {
        QFETCH(QString, target);
        QFETCH(QString, reason);
        QFETCH(bool, readOnlyFolder);
        const QString out = m_dir.filePath(QStringLiteral("save-failures"));
        // The subfolders are made on every row, and mkpath succeeds when they already exist. The
        // taken row gets a folder where its target file would go.
        QDir().mkpath(out + QStringLiteral("/read-only"));
        QDir().mkpath(out + QStringLiteral("/taken/deck.ppt"));
        QDir().mkpath(out + QStringLiteral("/plain"));
        // An older result that a failed save must leave as it was.
        const QString older = out + QStringLiteral("/read-only/deck.ppt");
        // The older result is written only once and must survive every row.
        if (!QFileInfo::exists(older))
            QVERIFY(writeFile(older, "older result"));
        // No one has write permission on this folder, so in the read-only row the save runs as an
        // unprivileged user, whose access is governed by these bits.
        QVERIFY(QFile::setPermissions(out + QStringLiteral("/read-only"),
                                      QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup |
                                          QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther));
        const QString parent = QFileInfo(target).path();
        const QStringList before = folderListing(parent);
        const QByteArray deckBytes = readAll(m_fix.deck);

        const auto presentation = presentations()->Open(m_fix.deck);
        QString why;
        {
            // The unprivileged scope exists only for the read-only row, and its lifetime ends with
            // the block, before the checks below.
            std::optional<Unprivileged> asUser;
            if (readOnlyFolder)
                asUser.emplace();
            why = failureOf([&] { presentation->SaveAs(target); });
        }
        QVERIFY2(why.startsWith(QStringLiteral("Cannot save %1: %2").arg(target, reason)),
                 qPrintable(why));
        // A failed save must leave the target's folder, the older result and the source byte for
        // byte as they were.
        QCOMPARE(folderListing(parent), before);
        QCOMPARE(readAll(older), QByteArray("older result"));
        QCOMPARE(readAll(m_fix.deck), deckBytes);
    }

    void existingTargetIsReplaced() {
        const QString target =
            makeFolder(m_dir, QStringLiteral("replace")) + QStringLiteral("/deck.ppt");
        QVERIFY(writeFile(target, "older result"));
        // Owner read and write only, so that a replacement which kept default permissions would
        // show up below.
        QVERIFY(QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner));
        presentations()->Open(m_fix.deck)->SaveAs(target);
        QVERIFY(OleFile::load(target));
        // The replacement keeps the permissions of the file it replaced.
        const auto ownerGroupOther = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                     QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                     QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
        // The mask keeps only the owner, group and other bits, because QFile::permissions also
        // reports the current user's bits.
        QCOMPARE(QFile::permissions(target) & ownerGroupOther,
                 QFile::ReadOwner | QFile::WriteOwner);
        // The listing shows that the replace left no temporary file beside the target.
        QCOMPARE(folderListing(QFileInfo(target).path()), QStringList{QStringLiteral("deck.ppt")});
    }

    void fullDiskIsSaidPlainly() {
        const QString mount = makeFolder(m_dir, QStringLiteral("small-disk"));
        // The case runs only as root, and only when a 512 KiB tmpfs can be mounted over the
        // folder; otherwise it is skipped.
        if (!runningAsRoot() ||
            ::mount("tmpfs", QFile::encodeName(mount).constData(), "tmpfs", 0, "size=512k") != 0)
            QSKIP("a full disk needs a small tmpfs, and mounting one is refused here (not root, "
                  "or no CAP_SYS_ADMIN)");
        // A lazy unmount on every exit from the case, including a failed check.
        const auto unmount =
            qScopeGuard([&] { ::umount2(QFile::encodeName(mount).constData(), MNT_DETACH); });
        const QString target = mount + QStringLiteral("/deck.ppt");
        QVERIFY(writeFile(target, "older result"));
        // All but 16 KiB taken: less than the result needs.
        struct statvfs fs {};
        QVERIFY(::statvfs(QFile::encodeName(mount).constData(), &fs) == 0);
        // The space available to unprivileged writers is free blocks times fragment size.
        const qint64 free = qint64(fs.f_bavail) * qint64(fs.f_frsize);
        // The filler leaves 16 KiB free. For example, with 500 KiB available it takes 484 KiB.
        QVERIFY(writeFile(mount + QStringLiteral("/filler"), QByteArray(free - 16 * 1024, 'x')));
        const QStringList before = folderListing(mount);

        const auto presentation = presentations()->Open(m_fix.deck);
        const QString why = failureOf([&] { presentation->SaveAs(target); });
        QCOMPARE(why, QStringLiteral("Cannot save %1: the disk is full").arg(target));
        QCOMPARE(folderListing(mount), before);
        // The full disk must not cost the user the file that was there before.
        QCOMPARE(readAll(target), QByteArray("older result"));
    }

    void failedStoreInPlaceLeavesTheTargetAlone() {
        // An engine that writes straight into the file it is given, then fails.
        EngineOptions options = testEngineOptions();
        options.storeStandIn = [](const QString& path) {
            QFile f(path);
            if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
                f.write("partial");
            throw css::io::IOException("cannot finish " + lo::fileUrl(path));
        };
        EnginePool pool(options);
        const auto engine = pool.start();
        const QString out = makeFolder(m_dir, QStringLiteral("in-place"));
        const QString target = out + QStringLiteral("/deck.ppt");
        QVERIFY(writeFile(target, "older result"));
        const LoadedPresentation deck = openPresentation(*engine, m_fix.deck);
        // The document is closed before the checks, so that a failing check does not leave it open
        // in this engine.
        const QString why = failureOf([&] { savePresentation(*engine, deck, target); });
        closeDocument(*engine, deck.document);
        QCOMPARE(readAll(target), QByteArray("older result"));
        QCOMPARE(folderListing(out), QStringList{QStringLiteral("deck.ppt")});
        // The message names the user's file, not the one the engine was given.
        QCOMPARE(why, QStringLiteral("Cannot save %1: the engine could not write the file "
                                     "(com.sun.star.io.IOException: cannot finish %2)")
                          .arg(target, QUrl::fromLocalFile(target).toString()));
    }

    void sourceIsNeverOpenedForWriting() {
        const QString source =
            makeFolder(m_dir, QStringLiteral("held")) + QStringLiteral("/deck.pptx");
        QVERIFY(QFile::copy(m_fix.deck, source));
        QVERIFY(QFile::setPermissions(source, QFile::ReadOwner | QFile::WriteOwner));
        presentations();
        const auto engine = EngineAutomation::engineOf(*m_app);
        const qint64 pid = engine->pid();
        const auto presentation = presentations()->Open(source);
        // The engine opens a copy of the deck in its work folder and holds it, for reading
        // only; the user's file it never opens at all.
        QDirIterator copies(engine->workFolder(), {QStringLiteral("deck.pptx")}, QDir::Files,
                            QDirIterator::Subdirectories);
        QVERIFY2(copies.hasNext(), "no copy of the deck in the engine's work folder");
        const QList<int> modes = openModesOf(pid, copies.next());
        QVERIFY2(!modes.isEmpty(), "the engine holds no descriptor of the open deck");
        // Every descriptor the engine holds on its copy must be read-only.
        QCOMPARE(modes, QList<int>(modes.size(), O_RDONLY));
        // The user's own file must not be held at all.
        QCOMPARE(openModesOf(pid, source), QList<int>());
    }

    void openArgumentsKeepTheDeckInert_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("expected");
        QTest::newRow("hidden") << QStringLiteral("Hidden") << 1;
        QTest::newRow("read-only") << QStringLiteral("ReadOnly") << 1;
        QTest::newRow("macros never run") << QStringLiteral("MacroExecutionMode")
                                          << int(css::document::MacroExecMode::NEVER_EXECUTE);
        QTest::newRow("links never updated")
            << QStringLiteral("UpdateDocMode") << int(css::document::UpdateDocMode::NO_UPDATE);
    }
    void openArgumentsKeepTheDeckInert() {
        // The behaviour these give is tested through the engine below; this keeps each of them
        // from going missing where the engine's own default happens to be as safe today.
        QFETCH(QString, name);
        QFETCH(int, expected);
        // The value stays -1 when the argument is absent from the list.
        int value = -1;
        for (const css::beans::PropertyValue& arg : openArguments({})) {
            if (lo::toQ(arg.Name) != name)
                continue;
            bool flag = false;
            sal_Int16 number = -1;
            // Extraction from an Any succeeds only when the types match, so a bool is tried first
            // and then a 16-bit number.
            if (arg.Value >>= flag)
                value = flag ? 1 : 0;
            else if (arg.Value >>= number)
                value = number;
        }
        QCOMPARE(value, expected);
    }

    void macrosDoNotRunOnLoad() {
        // A separate engine of its own, so the security settings changed below belong to this
        // engine alone.
        EnginePool pool(testEngineOptions());
        const auto engine = pool.start();
        // A folder both this test and the engine see: its work folder.
        const QString where = engine->workFolder() + QStringLiteral("/macro-test");
        // Leftovers from an earlier run are removed, so that an existing marker can only come from
        // this run.
        QDir(where).removeRecursively();
        QVERIFY(QDir().mkpath(where));
        const auto tidy = qScopeGuard([&] { QDir(where).removeRecursively(); });
        const QString marker = where + QStringLiteral("/macro-ran");
        const QString deck = where + QStringLiteral("/macro.odp");
        writeMacroDeck(*engine, deck, marker);
        // The profile's own lock relaxed: only the way the deck is opened stops the macro.
        setMacroLock(*engine, true);
        // Relocking is registered right after relaxing and runs on every exit. Scope guards run in
        // reverse order, so relocking happens before the folder is removed.
        const auto relock = qScopeGuard([&] { setMacroLock(*engine, false); });

        const LoadedPresentation opened = openPresentation(*engine, deck);
        // The engine keeps what it was told at the open: never run this deck's macros. (A hidden
        // load fires no load event on 7.4, so the marker alone cannot show the setting missing.)
        const sal_Int16 mode = engine->call(30s, QStringLiteral("read the open's arguments"), [&] {
            const css::uno::Reference<css::frame::XModel> model(opened.document,
                                                                css::uno::UNO_QUERY_THROW);
            sal_Int16 value = -1;
            for (const css::beans::PropertyValue& arg : model->getArgs())
                if (arg.Name == "MacroExecutionMode")
                    arg.Value >>= value;
            return value;
        });
        QCOMPARE(mode, css::document::MacroExecMode::NEVER_EXECUTE);
        // A false result means the macro was not allowed and was never invoked.
        const bool allowed = runLoadMacro(*engine, opened.document);
        closeDocument(*engine, opened.document);
        QVERIFY2(!allowed, "the opened deck may run its macros");
        QVERIFY2(!QFileInfo::exists(marker), "the deck's load macro ran");

        // A load that allows macros does run it: the checks above can see a run.
        const auto permitted = engine->call(30s, QStringLiteral("open allowing macros"), [&] {
            return engine->desktop()->loadComponentFromURL(
                lo::fileUrl(deck), "_blank", 0,
                lo::props({lo::prop("Hidden", true),
                           lo::prop("MacroExecutionMode",
                                    css::document::MacroExecMode::ALWAYS_EXECUTE_NO_WARN)}));
        });
        QVERIFY(runLoadMacro(*engine, permitted));
        closeDocument(*engine, permitted);
        QVERIFY2(QFileInfo::exists(marker), "the fixture's load macro does not run at all");
    }

    void unusualNamesConvert_data() {
        QTest::addColumn<QString>("name");
        QTest::newRow("spaces") << QStringLiteral("Quarterly review 2024");
        QTest::newRow("hash") << QStringLiteral("Team #4");
        // The characters in these names have special meaning in file URLs, so a path passed on
        // without encoding would point at the wrong file.
        QTest::newRow("percent") << QStringLiteral("100% done %20");
        QTest::newRow("non-ASCII") << QStringLiteral("Präsentation Überblick çà 日本");
    }
    void unusualNamesConvert() {
        QFETCH(QString, name);
        // The folder carries the same unusual name as the files, so folder paths are exercised as
        // well.
        const QString where = makeFolder(m_dir, QStringLiteral("names/") + name);
        const QString source = where + QLatin1Char('/') + name + QStringLiteral(".pptx");
        QVERIFY(QFile::copy(m_fix.deck, source));
        const QString target = where + QLatin1Char('/') + name + QStringLiteral(".ppt");
        convert(source, target);
        const auto ole = OleFile::load(target);
        QVERIFY(ole);
        QVERIFY(ole->streamNames().contains(QStringLiteral("PowerPoint Document")));
    }
};

QTEST_GUILESS_MAIN(TestEngineConversion)
#include "tst_engineconversion.moc"
