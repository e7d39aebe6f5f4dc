/*
 * Answers the shell's platform questions from Qt: program and Desktop folders with native
 * separators, the screen position of the cursor, and random numbers from a generator seeded at
 * construction.
 */
#include "shell/Platform.h"

#include <QCoreApplication>
#include <QCursor>
#include <QDir>
#include <QStandardPaths>
#include <QTime>

namespace orv {

DesktopPlatform::DesktopPlatform()
    : m_random(static_cast<quint32>(QTime::currentTime().msecsSinceStartOfDay() / 1000)) {}

QString DesktopPlatform::programFolder() const {
    return QDir::toNativeSeparators(QCoreApplication::applicationDirPath());
}

QString DesktopPlatform::desktopLocation() const {
    return QDir::toNativeSeparators(
        QStandardPaths::writableLocation(QStandardPaths::DesktopLocation));
}

double DesktopPlatform::randomUnit() {
    return m_random.generateDouble();
}

QPoint DesktopPlatform::cursorPos() const {
    return QCursor::pos();
}

} // namespace orv
