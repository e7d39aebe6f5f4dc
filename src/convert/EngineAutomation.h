#pragma once

#include "convert/Automation.h"

#include <memory>

namespace orv {

// The automation component backed by LibreOffice Impress. Destroying it ends every engine
// process it started.
std::unique_ptr<Automation> makeEngineAutomation();

} // namespace orv
