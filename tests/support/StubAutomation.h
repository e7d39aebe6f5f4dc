#pragma once

#include "convert/Automation.h"

#include <QStringList>

namespace orv::test {

// The least automation the window's start-up needs: creation works or fails on cue, calls are
// recorded, and the last created object can be checked for release. Conversions are not its
// business.
class StubAutomation final : public Automation {
public:
    bool canCreate = true;
    QStringList calls; // "CreateObject <progId>", "GetObject <progId>"
    std::weak_ptr<ApplicationObject> lastCreated;

    std::shared_ptr<ApplicationObject> CreateObject(const QString& progId) override;
    std::shared_ptr<ApplicationObject> GetObject(const QString& progId) override;
};

} // namespace orv::test
