#include "base/Interaction.h"
#include "engine/EngineAutomation.h"
#include "window/MainWindow.h"
#include "window/Platform.h"
#include "window/WindowArguments.h"

#include <QApplication>
#include <cstdio>

namespace {

void print(std::FILE* stream, const QString& text) {
    std::fputs(text.toLocal8Bit().constData(), stream);
}

} // namespace

int main(int argc, char* argv[]) {
    // Answered before Qt is asked for a display, so that they work over ssh and in scripts.
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    switch (orv::windowActionFor(arguments)) {
    case orv::WindowAction::Help:
        print(stdout, orv::windowHelpText());
        return 0;
    case orv::WindowAction::Version:
        print(stdout, orv::windowVersionText());
        return 0;
    case orv::WindowAction::Window:
        break;
    }
    if (!orv::displayNamed(arguments)) {
        print(stderr, orv::noDisplayText());
        return 1;
    }
    orv::DisplayConnectGuard displayGuard;
    QApplication app(argc, argv);
    displayGuard.release();
    // Ties the window to the installed desktop entry, for the desktop's window list and icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("orvalis"));
    // The program ends when the main window closes (unload), never because a message box
    // shown during the start-up was the last window open.
    QApplication::setQuitOnLastWindowClosed(false);
    orv::DesktopPlatform platform;
    orv::QtInteraction ui;
    // Declared before the window, so released after it. The window's own component only looks
    // for an engine that runs already; each of the window's converting threads makes its own,
    // and the first starts its engine while the window is built and shown.
    const std::unique_ptr<orv::Automation> automation = orv::makeEngineAutomation();
    orv::MainWindow window({ui, *automation, platform, [] { return orv::makeEngineAutomation(); }});
    if (!window.load())
        return 0; // ended during the start-up; the window was never shown
    window.show();
    window.checkEngineStarts();
    return app.exec();
}
