/*
 * Implements the two FakePlatform methods that need more than a member: the forced random draw and
 * copying shipped files into the temporary program folder.
 */
#include "support/FakePlatform.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace orv::test {

FakePlatform::FakePlatform() = default;

// With m_draw 1 this gives 0.005, and with 100 it gives 0.995, both inside [0, 1).
double FakePlatform::randomUnit() {
    // The middle of the draw's interval, so that int(x * 100) + 1 == m_draw.
    return (m_draw - 1 + 0.5) / 100.0;
}

bool FakePlatform::copyShippedFile(const QString& relativePath) const {
    const QString from =
        qEnvironmentVariable("ORVALIS_PROGRAM_DIR") + QLatin1Char('/') + relativePath;
    const QString to = programFolder() + QLatin1Char('/') + relativePath;
    QDir().mkpath(QFileInfo(to).absolutePath());
    // QFile::copy does not overwrite, so an earlier copy is removed first.
    QFile::remove(to);
    return QFile::copy(from, to);
}

} // namespace orv::test
