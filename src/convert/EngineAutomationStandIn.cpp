// STAND-IN, to be deleted when the LibreOffice automation component lands: it defines
// makeEngineAutomation() with an application object that does nothing, so that the window can
// start and be looked at before the engine exists. It converts nothing.

#include "convert/EngineAutomation.h"
#include "shell/RunError.h"

namespace orv {

namespace {

class StandInApplication final : public ApplicationObject {
public:
    QString Name() const override { return kPowerPointName; }
    bool Visible() const override { return m_visible; }
    void setVisible(bool visible) override { m_visible = visible; }
    std::shared_ptr<PresentationsObject> Presentations() override {
        throw RunError(err::AutomationError,
                       QStringLiteral("The conversion engine is not part of this build yet"));
    }
    void Quit() override {}

private:
    bool m_visible = false;
};

class StandInAutomation final : public Automation {
public:
    std::shared_ptr<ApplicationObject> CreateObject(const QString&) override {
        return std::make_shared<StandInApplication>();
    }
    std::shared_ptr<ApplicationObject> GetObject(const QString&) override {
        throw RunError(err::CannotCreateObject, QStringLiteral("No conversion engine is running"));
    }
};

} // namespace

std::unique_ptr<Automation> makeEngineAutomation() {
    return std::make_unique<StandInAutomation>();
}

} // namespace orv
