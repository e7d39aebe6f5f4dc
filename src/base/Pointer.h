#pragma once

namespace orv {

// Pointer values of the main window. The hourglass is also the busy mark that the list's
// removal commands honour.
namespace pointer {
inline constexpr int Default = 0;
inline constexpr int Arrow = 1;
inline constexpr int Hourglass = 11;
inline constexpr int Custom = 99;
} // namespace pointer

} // namespace orv
