/*
 * Helps tests that drive the main window. formLocation builds location texts for the window's
 * procedures, and waitForRunEnd polls the window's converting state while letting events run.
 */
#include "support/WindowFixture.h"

#include "base/ErrorReport.h"

#include <QDeadlineTimer>

namespace orv::test {

QString formLocation(const char* procedure) {
    return locationText(QStringLiteral("Quarnet"), QStringLiteral("Form1"),
                        QLatin1String(procedure));
}

bool waitForRunEnd(MainWindow& form, int limitMs) {
    QDeadlineTimer deadline(limitMs);
    while (form.isConverting() && !deadline.hasExpired())
        QTest::qWait(10);
    if (!form.isConverting())
        return true;
    // limitMs / 1000 truncates, e.g. 1500 ms reads as 1 s; after recording the failure the caller
    // still gets false.
    QTest::qFail(
        qPrintable(
            QStringLiteral("the conversion run did not end within %1 s").arg(limitMs / 1000)),
        __FILE__, __LINE__);
    return false;
}

} // namespace orv::test
