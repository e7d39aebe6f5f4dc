#pragma once

#include <QString>

namespace orv {

// The one help text: what the program needs to work and whom to ask.
QString helpMessage();

} // namespace orv
