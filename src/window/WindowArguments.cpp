/*
 * Handles what the window program must decide before or while the Qt application reaches a
 * display: help, version or the window, whether any display is named, and what becomes of Qt's
 * messages during the connection. DisplayConnectGuard installs holdMessage on construction.
 * holdMessage queues each message in a shared list, or ends the program on a fatal one. release,
 * called explicitly or by the destructor, puts the previous handler back and replays the queue.
 */
#include "window/WindowArguments.h"

#include <QByteArray>
#include <QList>
#include <QLoggingCategory>
#include <QtGlobal>
#include <cstdio>
#include <cstdlib>
#include <utility>

namespace orv {

WindowAction windowActionFor(const QStringList& arguments) {
    // The scan stops at the first match, so "-V --help" yields Version, and nothing after "--" is
    // looked at.
    for (const QString& arg : arguments) {
        if (arg == QLatin1String("--"))
            break;
        if (arg == QLatin1String("--help") || arg == QLatin1String("-h"))
            return WindowAction::Help;
        if (arg == QLatin1String("--version") || arg == QLatin1String("-V"))
            return WindowAction::Version;
    }
    return WindowAction::Window;
}

QString windowHelpText() {
    return QStringLiteral(
        "Usage: orvalis [OPTION]\n"
        "Opens the Orvalis window, which converts PowerPoint .pptx presentations to .ppt in\n"
        "batches with LibreOffice Impress. It needs a graphical display; to convert from the\n"
        "command line, use orvalis-convert (see orvalis-convert --help).\n"
        "\n"
        "  -h, --help      show this help and exit\n"
        "  -V, --version   show the version and exit\n");
}

QString windowVersionText() {
    return QStringLiteral("orvalis " ORVALIS_VERSION "\n");
}

bool displayNamed(const QStringList& arguments) {
    for (const QString& arg : arguments)
        if (arg == QLatin1String("-platform") || arg == QLatin1String("--platform") ||
            arg.startsWith(QLatin1String("-platform=")) ||
            arg.startsWith(QLatin1String("--platform=")))
            return true;
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
        if (!qEnvironmentVariableIsEmpty(name))
            return true;
    return false;
}

QString noDisplayText() {
    return QStringLiteral("orvalis: the window needs a graphical display, and none could be "
                          "reached; to convert from the command line, use orvalis-convert\n");
}

namespace {

struct HeldMessage {
    QtMsgType type;
    QByteArray category;
    QString text;
};

QList<HeldMessage>& heldMessages() {
    static QList<HeldMessage> held;
    return held;
}

QtMessageHandler g_previousHandler = nullptr;

void holdMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    // _Exit ends the process at once with status 1, so Qt's own abort after a fatal message never
    // happens and no exit handlers run.
    if (type == QtFatalMsg) {
        std::fputs(noDisplayText().toLocal8Bit().constData(), stderr);
        std::fflush(stderr);
        std::_Exit(1);
    }
    // A message without a category is kept under "default" so the replayed context always has a
    // name.
    heldMessages().append(
        {type, QByteArray(context.category ? context.category : "default"), text});
}

} // namespace

DisplayConnectGuard::DisplayConnectGuard() {
    g_previousHandler = qInstallMessageHandler(holdMessage);
}

DisplayConnectGuard::~DisplayConnectGuard() {
    release();
}

void DisplayConnectGuard::release() {
    if (!m_held)
        return;
    m_held = false;
    // The previous handler goes back before the replay; otherwise replayed messages would reach
    // holdMessage and be queued again. Exchanging the list empties it, and m_held is already
    // false, so a second release prints nothing twice.
    qInstallMessageHandler(g_previousHandler);
    const QList<HeldMessage> held = std::exchange(heldMessages(), {});
    for (const HeldMessage& m : held) {
        const QMessageLogContext context(nullptr, 0, nullptr, m.category.constData());
        qt_message_output(m.type, context, m.text);
    }
}

} // namespace orv
