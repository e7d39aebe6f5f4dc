#include "shell/Platform.h"

#include <QCoreApplication>
#include <QDir>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTime>

namespace orv {

DesktopPlatform::DesktopPlatform()
    : m_state(static_cast<unsigned>(QTime::currentTime().msecsSinceStartOfDay() / 1000)) {}

QString DesktopPlatform::programFolder() const {
    return QDir::toNativeSeparators(QCoreApplication::applicationDirPath());
}

QString DesktopPlatform::desktopLocation() const {
    return QDir::toNativeSeparators(
        QStandardPaths::writableLocation(QStandardPaths::DesktopLocation));
}

double DesktopPlatform::randomUnit() {
    QRandomGenerator gen(m_state);
    m_state = gen.generate();
    return gen.generateDouble();
}

} // namespace orv
