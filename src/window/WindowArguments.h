#pragma once

#include <QString>
#include <QStringList>

namespace orv {

// What the window program's command line asks for. Read before any Qt application object
// exists, so that --help and --version work without a display.
enum class WindowAction {
    Window,  // open the window; any other argument is left to Qt
    Help,    // print windowHelpText() and end
    Version, // print windowVersionText() and end
};

// The first of -h/--help and -V/--version decides; "--" ends the options.
WindowAction windowActionFor(const QStringList& arguments);

QString windowHelpText();
QString windowVersionText();

// Whether a display the window could open on is named: a Qt platform chosen explicitly (Qt's
// own -platform option among `arguments`, or QT_QPA_PLATFORM, e.g. offscreen), an X display or
// a Wayland one.
bool displayNamed(const QStringList& arguments);

// The one line said when there is no display to open the window on, newline included.
QString noDisplayText();

// Held while the application object connects to the display. Qt ends a program whose display
// cannot be reached with an abort and a hint to reinstall it; here its messages are held back,
// and such a failure prints noDisplayText() and ends the program with status 1. Once released,
// the held messages go out as usual.
class DisplayConnectGuard {
public:
    DisplayConnectGuard();
    ~DisplayConnectGuard();
    DisplayConnectGuard(const DisplayConnectGuard&) = delete;
    DisplayConnectGuard& operator=(const DisplayConnectGuard&) = delete;
    void release();

private:
    bool m_held = true;
};

} // namespace orv
