#include "window/Platform.h"

#include "folders/PathHelpers.h"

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
    // Many systems have no Desktop folder; results then go to the home folder rather than to
    // a folder that the first run would refuse as missing.
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    const QString folder = !desktop.isEmpty() && IsFolder(desktop) ? desktop : QDir::homePath();
    return QDir::toNativeSeparators(folder);
}

double DesktopPlatform::randomUnit() {
    return m_random.generateDouble();
}

QPoint DesktopPlatform::cursorPos() const {
    return QCursor::pos();
}

} // namespace orv
