#pragma once

#include <QPoint>
#include <QRandomGenerator>
#include <QString>

namespace orv {

// What the start-up asks of the desktop, behind one seam so tests can choose the answers.
class ShellPlatform {
public:
    virtual ~ShellPlatform() = default;
    // The folder that holds the program file, without a trailing separator.
    virtual QString programFolder() const = 0;
    // The user's Desktop folder as a file-system path, or the home folder when there is no
    // Desktop folder; "" when it cannot be determined.
    virtual QString desktopLocation() const = 0;
    // A random value in [0, 1) from a generator seeded with the seconds since midnight.
    virtual double randomUnit() = 0;
    // Where the pointer is on the screen, in pixels from the screen's top-left corner.
    virtual QPoint cursorPos() const = 0;
};

// The real desktop.
class DesktopPlatform final : public ShellPlatform {
public:
    DesktopPlatform();
    QString programFolder() const override;
    QString desktopLocation() const override;
    double randomUnit() override;
    QPoint cursorPos() const override;

private:
    QRandomGenerator m_random;
};

} // namespace orv
