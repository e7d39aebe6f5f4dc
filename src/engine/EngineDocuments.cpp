/*
 * Opens, saves and closes presentations in an engine, turning each failure into a RunError worded
 * for the user. openPresentation checks the file with stat and open, then hands the engine a copy
 * in its work folder. It loads that copy as a bare model or through the desktop, with
 * AbortingInteraction answering every prompt, rejects password-protected decks and other document
 * kinds, and cuts outside links. savePresentation picks the export filter by extension and lets
 * the engine store into its work folder. The result is copied into a SaveFolder inside the target
 * folder, synced, and renamed over the target. Each engine call runs through Engine::call under a
 * limit from the engine's options.
 */
#include "engine/EngineDocuments.h"

#include "base/RunError.h"
#include "engine/EngineLinks.h"
#include "engine/PackageLinks.h"
#include "engine/SaveFolder.h"
#include "engine/WorkCopy.h"

#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <com/sun/star/container/XNameAccess.hpp>
#include <com/sun/star/document/MacroExecMode.hpp>
#include <com/sun/star/document/UpdateDocMode.hpp>
#include <com/sun/star/document/XTypeDetection.hpp>
#include <com/sun/star/frame/XLoadable.hpp>
#include <com/sun/star/frame/XStorable.hpp>
#include <com/sun/star/io/XInputStream.hpp>
#include <com/sun/star/lang/XMultiComponentFactory.hpp>
#include <com/sun/star/lang/XServiceInfo.hpp>
#include <com/sun/star/packages/zip/ZipFileAccess.hpp>
#include <com/sun/star/task/DocumentMSPasswordRequest.hpp>
#include <com/sun/star/task/DocumentMSPasswordRequest2.hpp>
#include <com/sun/star/task/DocumentPasswordRequest.hpp>
#include <com/sun/star/task/DocumentPasswordRequest2.hpp>
#include <com/sun/star/task/PasswordRequest.hpp>
#include <com/sun/star/task/XInteractionAbort.hpp>
#include <com/sun/star/task/XInteractionHandler.hpp>
#include <com/sun/star/util/XCloseable.hpp>
#include <cppuhelper/implbase1.hxx>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orv {

using namespace css;

namespace {

// One row of the save table: a lower-case extension without its dot, and the export filter name
// passed as FilterName.
struct FilterEntry {
    const char* extension;
    const char* filter;
};

// Only saving consults this table; opening lets type detection choose. filterForExtension takes
// the first row whose extension matches, and knownSaveExtensions lists the rows in this order.
constexpr FilterEntry kFilters[] = {
    {"ppt", "MS PowerPoint 97"},
    {"pps", "MS PowerPoint 97 AutoPlay"},
    {"pot", "MS PowerPoint 97 Vorlage"},
    {"pptx", "Impress MS PowerPoint 2007 XML"},
    {"ppsx", "Impress MS PowerPoint 2007 XML AutoPlay"},
    {"potx", "Impress MS PowerPoint 2007 XML Template"},
    {"odp", "impress8"},
    {"otp", "impress8_template"},
    {"fodp", "OpenDocument Presentation Flat XML"},
    {"pdf", "impress_pdf_Export"},
};

// Answers every question of the engine with "abort", so that nothing waits for a person, and
// remembers whether a password was asked for.
class AbortingInteraction : public cppu::WeakImplHelper1<task::XInteractionHandler> {
public:
    // Sets the password flag before answering, so the caller can tell a refused password prompt
    // from any other failure. The answer is the first abort continuation; a request that offers
    // none is left unanswered.
    void SAL_CALL handle(const uno::Reference<task::XInteractionRequest>& request) override {
        const uno::Any what = request->getRequest();
        // All five password request kinds count, whatever format raised them.
        if (what.has<task::PasswordRequest>() || what.has<task::DocumentPasswordRequest>() ||
            what.has<task::DocumentPasswordRequest2>() ||
            what.has<task::DocumentMSPasswordRequest>() ||
            what.has<task::DocumentMSPasswordRequest2>())
            m_passwordRequested = true;
        // Continuations are scanned in order, and the loop stops at the first one that supports
        // XInteractionAbort.
        const auto continuations = request->getContinuations();
        for (const auto& c : continuations) {
            if (uno::Reference<task::XInteractionAbort> abort(c, uno::UNO_QUERY); abort.is()) {
                abort->select();
                return;
            }
        }
    }
    bool passwordRequested() const { return m_passwordRequested; }

private:
    // Never cleared once set, so each open or save creates a handler of its own.
    std::atomic<bool> m_passwordRequested{false};
};

// Gives messages such as "Cannot open deck.pptx: the file is empty", using the name as the caller
// passed it.
RunError openError(const QString& fileName, const QString& why) {
    return RunError(err::AutomationError, QStringLiteral("Cannot open %1: %2").arg(fileName, why));
}

// Same form as openError, for saves: "Cannot save <name>: <reason>".
RunError saveError(const QString& fileName, const QString& why) {
    return RunError(err::AutomationError, QStringLiteral("Cannot save %1: %2").arg(fileName, why));
}

// Maps the usual write and open errors to short phrases; EDQUOT reads the same as ENOSPC ("the
// disk is full"). Any other value falls back to strerror, decoded from the local 8-bit encoding.
QString errnoText(int e) {
    switch (e) {
    case EACCES:
    case EPERM:
        return QStringLiteral("permission denied");
    case EROFS:
        return QStringLiteral("the file system is read-only");
    case ENOSPC:
    case EDQUOT:
        return QStringLiteral("the disk is full");
    case ENAMETOOLONG:
        return QStringLiteral("the name is too long");
    default:
        return QString::fromLocal8Bit(std::strerror(e));
    }
}

// What kind of document a loaded component is, for the message when it is not a presentation.
QString documentKind(const uno::Reference<lang::XServiceInfo>& info) {
    // Tested in order, so a component offering several of these services is named by the first
    // that matches.
    if (info->supportsService("com.sun.star.text.TextDocument"))
        return QStringLiteral("a word-processor document");
    if (info->supportsService("com.sun.star.sheet.SpreadsheetDocument"))
        return QStringLiteral("a spreadsheet");
    if (info->supportsService("com.sun.star.drawing.DrawingDocument"))
        return QStringLiteral("a drawing");
    return QStringLiteral("a document of another kind");
}

// Searches the raw bytes of a package entry for type substrings. Word-processor, spreadsheet and
// drawing types are checked before presentation types. A match on a presentation type returns the
// bare word "presentation", which diagnoseLoadFailure compares against. No match gives an empty
// string.
QString kindFromContentType(const QByteArray& types) {
    if (types.contains("wordprocessingml.document") || types.contains("opendocument.text"))
        return QStringLiteral("a word-processor document");
    if (types.contains("spreadsheetml.sheet") || types.contains("opendocument.spreadsheet"))
        return QStringLiteral("a spreadsheet");
    if (types.contains("opendocument.graphics"))
        return QStringLiteral("a drawing");
    if (types.contains("presentationml") || types.contains("opendocument.presentation"))
        return QStringLiteral("presentation");
    return {};
}

// Throws when the entry cannot be had as a stream. A single readBytes call asks for up to 1 << 20
// (1,048,576) bytes, and the count it returns sizes the QByteArray.
QByteArray readEntry(const uno::Reference<container::XNameAccess>& zip, const char* name) {
    uno::Reference<io::XInputStream> in(zip->getByName(rtl::OUString::createFromAscii(name)),
                                        uno::UNO_QUERY_THROW);
    uno::Sequence<sal_Int8> bytes;
    const sal_Int32 n = in->readBytes(bytes, 1 << 20);
    in->closeInput();
    return QByteArray(reinterpret_cast<const char*>(bytes.getConstArray()), n);
}

// Why the engine could not load a file that exists and is not empty. A ZIP package is looked
// into (by the engine, so that no untrusted archive is unpacked here) to tell a damaged one from
// a document of another kind.
QString diagnoseLoadFailure(Engine& engine, const QString& path) {
    // When the file cannot be opened, magic stays empty, neither signature matches, and the answer
    // is the generic "not a presentation" text.
    QFile f(path);
    QByteArray magic;
    if (f.open(QIODevice::ReadOnly))
        magic = f.read(8);
    // A file starting with this four-byte signature gets the damaged-or-unreadable message without
    // further inspection.
    if (magic.startsWith("\xD0\xCF\x11\xE0"))
        return QStringLiteral("the file is damaged or not a presentation in a format the engine "
                              "can read");
    // Anything that is not a ZIP package is reported as an unreadable format.
    if (!magic.startsWith("PK\x03\x04"))
        return QStringLiteral("the file is not a presentation in a format the engine can read");

    QString kind;
    // The package is inspected inside the engine under the ordinary call limit. Any UNO exception,
    // such as ZipFileAccess refusing the file, is reported as a damaged ZIP package.
    try {
        kind = engine.call(
            engine.options().callLimit, QStringLiteral("Cannot open %1").arg(path), [&] {
                const uno::Reference<container::XNameAccess> zip(
                    packages::zip::ZipFileAccess::createWithURL(engine.context(),
                                                                lo::fileUrl(path)),
                    uno::UNO_QUERY_THROW);
                // OOXML packages carry [Content_Types].xml and ODF packages carry mimetype, so
                // these two entries name the document kind.
                if (zip->hasByName("[Content_Types].xml"))
                    return kindFromContentType(readEntry(zip, "[Content_Types].xml"));
                if (zip->hasByName("mimetype"))
                    return kindFromContentType(readEntry(zip, "mimetype"));
                return QString();
            });
    } catch (const uno::Exception&) {
        return QStringLiteral("the file is damaged (not a readable ZIP package)");
    }
    // A package that declares itself a presentation yet failed to load must be damaged.
    if (kind == QStringLiteral("presentation"))
        return QStringLiteral("the presentation is damaged");
    if (!kind.isEmpty())
        return QStringLiteral("the file is %1, not a presentation").arg(kind);
    return QStringLiteral("the file is not a presentation in a format the engine can read");
}

// Compared with a filter's DocumentService in loadModelOnly and used there to create the empty
// model.
constexpr char kPresentationService[] = "com.sun.star.presentation.PresentationDocument";

// Returns the string value of the first property with that name. It is empty when the name is
// absent or the value is not a string.
QString propertyText(const uno::Sequence<beans::PropertyValue>& props, const char* name) {
    for (const beans::PropertyValue& p : props)
        if (p.Name.equalsAscii(name)) {
            rtl::OUString text;
            p.Value >>= text;
            return lo::toQ(text);
        }
    return {};
}

// Replaces the first entry with the same name, or appends one. For example, five open arguments
// plus URL give six, and adding FilterName then gives seven unless detection already put one
// there. The caller's sequence is not changed.
uno::Sequence<beans::PropertyValue> withProperty(uno::Sequence<beans::PropertyValue> props,
                                                 const beans::PropertyValue& added) {
    auto* p = std::find_if(props.getArray(), props.getArray() + props.getLength(),
                           [&](const beans::PropertyValue& v) { return v.Name == added.Name; });
    if (p == props.getArray() + props.getLength()) {
        props.realloc(props.getLength() + 1);
        p = props.getArray() + props.getLength() - 1;
    }
    *p = added;
    return props;
}

// Loads a presentation into a document model of its own, without the frame, window and view
// that an open through the desktop builds around it and that a conversion never shows: the
// engine's type detection picks the import filter, as the desktop's open does, and that filter
// fills the model. Empty when the file is no presentation the detection knows or its import
// fails: the open through the desktop then does the same and says why.
uno::Reference<lang::XComponent> loadModelOnly(Engine& engine, const QString& path,
                                               const uno::Sequence<beans::PropertyValue>& args,
                                               const QString& failure) try {
    // Detection and the load share one call under the open limit. Any UNO exception in it reaches
    // the function's catch and yields an empty reference, which sends openPresentation on to the
    // desktop open.
    return engine.call(engine.options().openLimit, failure, [&] {
        const uno::Reference<uno::XComponentContext> context = engine.context();
        const uno::Reference<lang::XMultiComponentFactory> factory = context->getServiceManager();
        const uno::Reference<document::XTypeDetection> detection(
            factory->createInstanceWithContext("com.sun.star.document.TypeDetection", context),
            uno::UNO_QUERY_THROW);
        uno::Sequence<beans::PropertyValue> descriptor =
            withProperty(args, lo::prop("URL", lo::fileUrl(path)));
        // The descriptor is passed in and out with deep detection on; detection may write a
        // FilterName into it, which the next step prefers.
        const rtl::OUString type = detection->queryTypeByDescriptor(descriptor, true);
        if (type.isEmpty())
            return uno::Reference<lang::XComponent>();
        QString filter = propertyText(descriptor, "FilterName");
        // Without a filter from detection, the detected type's PreferredFilter is read from the
        // type configuration, reached through the detection service as XNameAccess.
        if (filter.isEmpty()) {
            const uno::Reference<container::XNameAccess> types(detection, uno::UNO_QUERY_THROW);
            uno::Sequence<beans::PropertyValue> typeProps;
            types->getByName(type) >>= typeProps;
            filter = propertyText(typeProps, "PreferredFilter");
        }
        if (filter.isEmpty())
            return uno::Reference<lang::XComponent>();
        const uno::Reference<container::XNameAccess> filters(
            factory->createInstanceWithContext("com.sun.star.document.FilterFactory", context),
            uno::UNO_QUERY_THROW);
        uno::Sequence<beans::PropertyValue> filterProps;
        filters->getByName(lo::toOU(filter)) >>= filterProps;
        // Only filters whose DocumentService is the presentation service load here. A
        // word-processor file, for example, returns empty, so the desktop open loads it and
        // openPresentation names its kind.
        if (propertyText(filterProps, "DocumentService") != QLatin1String(kPresentationService))
            return uno::Reference<lang::XComponent>();

        // A new, empty presentation model is created by service name and filled by load.
        const uno::Reference<lang::XComponent> model(
            factory->createInstanceWithContext(rtl::OUString::createFromAscii(kPresentationService),
                                               context),
            uno::UNO_QUERY_THROW);
        // If the import throws, the half-filled model is closed before the exception goes on, so
        // only a complete model ever leaves this function.
        try {
            const uno::Reference<frame::XLoadable> loadable(model, uno::UNO_QUERY_THROW);
            loadable->load(withProperty(descriptor, lo::prop("FilterName", lo::toOU(filter))));
        } catch (const uno::Exception&) {
            if (uno::Reference<util::XCloseable> closeable(model, uno::UNO_QUERY); closeable.is())
                closeable->close(true);
            throw;
        }
        return model;
    });
} catch (const uno::Exception&) {
    return {};
}

// The permission bits a new file gets under this process's umask.
mode_t newFileMode() {
    // Reads the mask from the Umask line of /proc/self/status as octal, leaving the process-wide
    // mask untouched, whereas querying it through umask() would change it. For example, "Umask:
    // 0022" gives 0666 & ~022 = 0644. The result is 0644 when the file or line cannot be read.
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith("Umask:")) {
                bool ok = false;
                const uint mask = line.mid(6).trimmed().toUInt(&ok, 8);
                if (ok)
                    return 0666 & ~mode_t(mask);
            }
        }
    }
    return 0644;
}

// Why the engine's store failed, in the user's terms and naming the user's file: the engine's
// own text names our temporary file.
QString storeFailure(QString text, const QString& temp, const QString& fileName) {
    // The engine's error class for a full disk or quota, e.g. "0x909(Error Area:Io Class:Space".
    if (text.contains(QLatin1String("Class:Space")))
        return errnoText(ENOSPC);
    // Both the URL and the plain-path spellings of the work-folder file are replaced with the
    // user's file name.
    text.replace(lo::toQ(lo::fileUrl(temp)), QUrl::fromLocalFile(fileName).toString());
    text.replace(temp, fileName);
    return QStringLiteral("the engine could not write the file (%1)").arg(text);
}

} // namespace

// Matching ignores letter case, so "PPTX" gives "Impress MS PowerPoint 2007 XML". An unknown or
// empty extension gives an empty string.
QString filterForExtension(const QString& extension) {
    const QString e = extension.toLower();
    for (const FilterEntry& f : kFilters)
        if (e == QLatin1String(f.extension))
            return QString::fromLatin1(f.filter);
    return {};
}

// Gives ".ppt, .pps, .pot, …" in table order, for the "use …" part of save messages.
QString knownSaveExtensions() {
    QStringList all;
    for (const FilterEntry& f : kFilters)
        all << QLatin1Char('.') + QLatin1String(f.extension);
    return all.join(QStringLiteral(", "));
}

css::uno::Sequence<css::beans::PropertyValue>
openArguments(const css::uno::Reference<css::task::XInteractionHandler>& handler) {
    return lo::props({
        lo::prop("Hidden", true),
        lo::prop("ReadOnly", true),
        lo::prop("MacroExecutionMode", document::MacroExecMode::NEVER_EXECUTE),
        lo::prop("UpdateDocMode", document::UpdateDocMode::NO_UPDATE),
        lo::prop("InteractionHandler", handler),
    });
}

LoadedPresentation openPresentation(Engine& engine, const QString& fileName) {
    if (fileName.isEmpty())
        throw RunError(err::AutomationError,
                       QStringLiteral("Cannot open a presentation: no file name given"));
    // A relative name is resolved against the current directory. The absolute path becomes
    // sourcePath, which savePresentation uses to refuse writing over the source.
    const QString path = QFileInfo(fileName).absoluteFilePath();
    const QByteArray native = QFile::encodeName(path);

    struct stat st {};
    // stat follows symbolic links, so a link to a regular file passes these checks.
    if (::stat(native.constData(), &st) != 0)
        throw openError(fileName, errno == ENOENT || errno == ENOTDIR
                                      ? QStringLiteral("the file does not exist")
                                      : errnoText(errno));
    if (S_ISDIR(st.st_mode))
        throw openError(fileName, QStringLiteral("it is a folder, not a file"));
    if (!S_ISREG(st.st_mode))
        throw openError(fileName, QStringLiteral("it is not a regular file"));
    // The engine would open an empty file as a new, empty presentation.
    if (st.st_size == 0)
        throw openError(fileName, QStringLiteral("the file is empty"));
    // Opening and closing at once only tests that the file is readable, so a permission error is
    // reported with its errno before any copy is made.
    if (const int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC); fd >= 0)
        ::close(fd);
    else
        throw openError(fileName, errnoText(errno));

    // The engine sees the deck only as a copy in its work folder.
    int copyError = 0;
    // On failure, copyError receives the errno of the copy.
    const std::shared_ptr<WorkCopy> copy = WorkCopy::of(engine.workFolder(), path, &copyError);
    if (!copy)
        throw openError(fileName, errnoText(copyError));

    // Held by a UNO reference so that it outlives the load and passwordRequested can be asked
    // afterwards.
    const uno::Reference<AbortingInteraction> handler(new AbortingInteraction);
    const auto args = openArguments(uno::Reference<task::XInteractionHandler>(handler.get()));
    const QString failure = QStringLiteral("Cannot open %1").arg(fileName);
    engine.noteDocumentOpened();
    uno::Reference<lang::XComponent> doc;
    try {
        // With framedOpen set, only the desktop open runs. Otherwise the model-only load goes
        // first, and the desktop open is skipped once a password was asked for, since the result
        // is reported as password-protected in any case.
        if (!engine.options().framedOpen)
            doc = loadModelOnly(engine, copy->deck(), args, failure);
        if (!doc.is() && !handler->passwordRequested())
            doc = engine.call(engine.options().openLimit, failure, [&] {
                return engine.desktop()->loadComponentFromURL(lo::fileUrl(copy->deck()), "_blank",
                                                              0, args);
            });
    } catch (const uno::Exception&) {
        doc.clear(); // the reasons below say more than the engine's message
    }
    // Checked before the null test because an aborted password prompt may still leave a document
    // loaded, which is closed before the error.
    if (handler->passwordRequested()) {
        closeDocument(engine, doc);
        throw openError(fileName, QStringLiteral("the file is password-protected"));
    }
    // A null document with no password request is explained by looking at the copy itself.
    if (!doc.is())
        throw openError(fileName, diagnoseLoadFailure(engine, copy->deck()));

    QString kind;
    try {
        // The service check runs under the call limit. If it throws, the document is treated as
        // another kind and closed.
        kind = engine.call(engine.options().callLimit, failure, [&] {
            const uno::Reference<lang::XServiceInfo> info(doc, uno::UNO_QUERY_THROW);
            return info->supportsService("com.sun.star.presentation.PresentationDocument")
                       ? QString()
                       : documentKind(info);
        });
    } catch (const uno::Exception&) {
        kind = QStringLiteral("a document of another kind");
    }
    if (!kind.isEmpty()) {
        closeDocument(engine, doc);
        throw openError(fileName, QStringLiteral("the file is %1, not a presentation").arg(kind));
    }
    // cutLinks runs only when the package check says the deck may name something outside. If
    // cutting fails, the document is closed and the engine's exception text joins the message.
    try {
        // Most decks name nothing outside; their package tells so without a call to the engine.
        if (packageMayLinkOutside(copy->deck()))
            cutLinks(engine, doc, failure);
    } catch (const uno::Exception&) {
        closeDocument(engine, doc);
        throw openError(
            fileName,
            QStringLiteral("its links could not be cut (%1)").arg(lo::caughtExceptionText()));
    }
    // The copy travels with the document so that it stays on disk while the document may read from
    // it.
    return {doc, path, copy};
}

void savePresentation(Engine& engine, const LoadedPresentation& presentation,
                      const QString& fileName,
                      const uno::Sequence<beans::PropertyValue>& extraArgs) {
    if (fileName.isEmpty())
        throw RunError(err::AutomationError,
                       QStringLiteral("Cannot save the presentation: no file name given"));
    // The suffix is what follows the last dot: "deck.final.PPTX" gives "PPTX", which maps to the
    // PowerPoint 2007 XML filter.
    const QFileInfo target(QFileInfo(fileName).absoluteFilePath());
    const QString suffix = target.suffix();
    const QString filter = filterForExtension(suffix);
    if (filter.isEmpty())
        throw saveError(fileName,
                        suffix.isEmpty()
                            ? QStringLiteral("the name has no extension to choose the format by "
                                             "(use %1)")
                                  .arg(knownSaveExtensions())
                            : QStringLiteral("unknown file type \".%1\" (use %2)")
                                  .arg(suffix, knownSaveExtensions()));

    // The target's folder must exist and be a folder before anything else is made in it.
    const QString folder = target.absolutePath();
    struct stat st {};
    if (::stat(QFile::encodeName(folder).constData(), &st) != 0)
        throw saveError(fileName, errno == ENOENT || errno == ENOTDIR
                                      ? QStringLiteral("the folder %1 does not exist").arg(folder)
                                      : errnoText(errno));
    if (!S_ISDIR(st.st_mode))
        throw saveError(fileName, QStringLiteral("%1 is not a folder").arg(folder));

    const QByteArray native = QFile::encodeName(target.absoluteFilePath());
    mode_t mode = newFileMode();
    // When the target exists, the save refuses a folder, refuses the source file, and refuses a
    // file it may not write. It then keeps the file's permission bits for the replacement. The
    // source test compares device and inode, so another path or hard link to the source counts as
    // the source too.
    if (::stat(native.constData(), &st) == 0) {
        struct stat source {};
        if (S_ISDIR(st.st_mode))
            throw saveError(fileName, QStringLiteral("a folder of that name exists"));
        if (::stat(QFile::encodeName(presentation.sourcePath).constData(), &source) == 0 &&
            source.st_dev == st.st_dev && source.st_ino == st.st_ino)
            throw saveError(fileName,
                            QStringLiteral("it is the file the presentation was opened from"));
        if (::access(native.constData(), W_OK) != 0)
            throw saveError(
                fileName,
                QStringLiteral("the existing file cannot be replaced (%1)").arg(errnoText(errno)));
        mode = st.st_mode & 07777;
    }

    // What a killed run of ours left in this folder goes first. The engine then saves into a
    // private folder made here, with this process's rights (a folder the user may not write
    // fails before the engine is asked to), so that its own temporary files and any partial
    // result go with that folder on every path.
    removeDeadSaveFolders(folder);
    // isValid false leaves the cause in errno, which the message reads.
    const SaveFolder saveFolder(folder);
    if (!saveFolder.isValid())
        throw saveError(
            fileName,
            QStringLiteral("cannot write in the folder %1 (%2)").arg(folder, errnoText(errno)));
    // The file takes the target's own name inside the private folder, so the final rename only
    // changes its folder.
    const QString temp = saveFolder.path() + QLatin1Char('/') + target.fileName();
    const QByteArray tempNative = QFile::encodeName(temp);
    // The engine writes into its work folder, and the result is copied out.
    const WorkCopy output(engine.workFolder());
    if (!output.isValid())
        throw saveError(fileName, errnoText(errno));
    const QString engineOutput = output.path(target.fileName());

    const uno::Reference<AbortingInteraction> handler(new AbortingInteraction);
    // The common arguments are FilterName, Overwrite and the aborting handler. extraArgs are
    // appended after them as they are, without the merging that withProperty does.
    auto args = lo::props({
        lo::prop("FilterName", lo::toOU(filter)),
        lo::prop("Overwrite", true),
        lo::prop("InteractionHandler", uno::Reference<task::XInteractionHandler>(handler.get())),
    });
    const sal_Int32 common = args.getLength();
    args.realloc(common + extraArgs.getLength());
    std::copy(extraArgs.begin(), extraArgs.end(), args.getArray() + common);
    const QString failure = QStringLiteral("Cannot save %1").arg(fileName);
    try {
        engine.call(engine.options().saveLimit, failure, [&] {
            // With storeStandIn set in the options, it is handed the output path and runs in place
            // of the engine's store.
            if (engine.options().storeStandIn)
                return engine.options().storeStandIn(engineOutput);
            const uno::Reference<frame::XStorable> storable(presentation.document,
                                                            uno::UNO_QUERY_THROW);
            storable->storeToURL(lo::fileUrl(engineOutput), args);
        });
    } catch (const uno::Exception&) {
        // The engine's exception text has its work-folder path replaced by the user's name, and a
        // space-class error becomes "the disk is full".
        throw saveError(fileName, storeFailure(lo::caughtExceptionText(), engineOutput, fileName));
    }
    // copyFile returns 0 or an errno. It creates the file in the private folder with the
    // permission bits chosen above.
    if (const int e = WorkCopy::copyFile(engineOutput, temp, mode))
        throw saveError(fileName, e == ENOENT ? QStringLiteral("the engine's output is missing")
                                              : errnoText(e));

    // O_NOFOLLOW makes a symbolic link in place of the copy fail to open, and that is reported as
    // missing output.
    const int out = ::open(tempNative.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (out < 0)
        throw saveError(fileName, QStringLiteral("the engine's output is missing"));
    struct stat written {};
    int failed = 0;
    // Only a non-empty regular file counts. It is synced before the rename so that its data is on
    // disk before the name switches, and fchmod sets the chosen bits whatever the umask did at
    // creation.
    bool complete = ::fstat(out, &written) == 0 && S_ISREG(written.st_mode) && written.st_size > 0;
    if (complete && (::fsync(out) != 0 || ::fchmod(out, mode) != 0)) {
        failed = errno;
        complete = false;
    }
    ::close(out);
    if (!complete)
        throw saveError(fileName, failed ? errnoText(failed)
                                         : QStringLiteral("the engine's output is empty or "
                                                          "incomplete"));
    // The private folder lies inside the target folder, so this rename stays on one file system
    // and replaces the target in one step.
    if (::rename(tempNative.constData(), native.constData()) != 0)
        throw saveError(fileName, errnoText(errno));
    // Syncing the folder makes the rename itself durable. Failing to open or sync the folder is
    // ignored, since the file is already in place.
    if (const int dir =
            ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

// Used after every failed step that follows a load, and by callers to end a document. It prefers
// close(true) and falls back to dispose. Errors from the engine or a call over the limit are
// swallowed, as noexcept requires.
void closeDocument(Engine& engine, const uno::Reference<lang::XComponent>& document) noexcept {
    if (!document.is())
        return;
    try {
        engine.call(engine.options().callLimit, QStringLiteral("Cannot close a document"), [&] {
            if (uno::Reference<util::XCloseable> closeable(document, uno::UNO_QUERY);
                closeable.is())
                closeable->close(true);
            else
                document->dispose();
        });
    } catch (const RunError&) {
    } catch (const uno::Exception&) {
    }
}

} // namespace orv
