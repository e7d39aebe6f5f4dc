#include "engine/EngineAutomation.h"
#include "shell/Interaction.h"
#include "shell/MainWindow.h"
#include "shell/Platform.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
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
