#include "engine/UnoRuntime.h"

#include "base/RunError.h"

#include <QDir>
#include <QUrl>
#include <cppuhelper/bootstrap.hxx>
#include <cppuhelper/exc_hlp.hxx>
#include <csignal>
#include <mutex>
#include <rtl/bootstrap.hxx>

namespace orv::lo {

using namespace css;

namespace {

struct Runtime {
    // Deliberately never destroyed: tearing the UNO runtime down during static destruction
    // races with the bridges' own threads.
    uno::Reference<uno::XComponentContext>* context = nullptr;
    QString error;
};

} // namespace

uno::Reference<uno::XComponentContext> localContext(const QString& programFolder) {
    static Runtime runtime;
    static std::once_flag once;
    std::call_once(once, [&] {
        // A dead engine's pipe must fail the write, not end this program.
        std::signal(SIGPIPE, SIG_IGN);
        const QString rc = QDir(programFolder).absoluteFilePath(QStringLiteral("fundamentalrc"));
        // A bootstrap variable rather than the environment, so that engines started later do
        // not inherit it.
        rtl::Bootstrap::set(rtl::OUString("URE_BOOTSTRAP"),
                            toOU(QStringLiteral("vnd.sun.star.pathname:") + rc));
        try {
            runtime.context = new uno::Reference<uno::XComponentContext>(
                cppu::defaultBootstrap_InitialComponentContext());
        } catch (const uno::Exception&) {
            runtime.error = caughtExceptionText();
        }
    });
    if (!runtime.context || !runtime.context->is())
        throw RunError(err::CannotCreateObject,
                       QStringLiteral("Cannot start the UNO runtime of LibreOffice in %1: %2")
                           .arg(programFolder, runtime.error));
    return *runtime.context;
}

rtl::OUString fileUrl(const QString& path) {
    return toOU(QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded));
}

QString caughtExceptionText() {
    const uno::Any e = cppu::getCaughtException();
    QString text = toQ(e.getValueTypeName());
    if (auto* ex = static_cast<const uno::Exception*>(e.getValue()); ex && !ex->Message.isEmpty())
        text += QStringLiteral(": ") + toQ(ex->Message);
    return text;
}

} // namespace orv::lo
