/*
 * Provides an automation double for the window's start-up. CreateObject records the call, then
 * either throws a cannot-create RunError or returns a fresh stub application, which lastCreated
 * holds weakly. GetObject records the call and always throws.
 */
#include "support/StubAutomation.h"

#include "shell/RunError.h"

namespace orv::test {

namespace {

class StubApplication final : public ApplicationObject {
public:
    QString Name() const override { return kPowerPointName; }
    bool Visible() const override { return m_visible; }
    void setVisible(bool visible) override { m_visible = visible; }
    std::shared_ptr<PresentationsObject> Presentations() override {
        // Any attempt to reach presentations fails with an automation error, so this stub carries
        // a window through start-up but no conversion.
        throw RunError(err::AutomationError, QStringLiteral("stub: no presentations"));
    }
    void Quit() override {}

private:
    bool m_visible = false;
};

} // namespace

std::shared_ptr<ApplicationObject> StubAutomation::CreateObject(const QString& progId) {
    // The call is recorded before canCreate is checked, so failed attempts appear in calls as
    // well.
    calls.append(QStringLiteral("CreateObject ") + progId);
    if (!canCreate)
        throw RunError(err::CannotCreateObject,
                       QStringLiteral("ActiveX component can't create object"));
    auto app = std::make_shared<StubApplication>();
    // lastCreated is a weak_ptr: it expires once every shared owner has dropped the object, which
    // is how a test sees the release.
    lastCreated = app;
    return app;
}

std::shared_ptr<ApplicationObject> StubAutomation::GetObject(const QString& progId) {
    calls.append(QStringLiteral("GetObject ") + progId);
    throw RunError(err::CannotCreateObject,
                   QStringLiteral("ActiveX component can't create object"));
}

} // namespace orv::test
