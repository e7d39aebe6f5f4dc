#include "support/WindowFixture.h"

#include "shell/ErrorReport.h"

namespace orv::test {

QString formLocation(const char* procedure) {
    return locationText(QStringLiteral("Quarnet"), QStringLiteral("Form1"),
                        QLatin1String(procedure));
}

} // namespace orv::test
