#pragma once

#include <QString>

namespace orv {

// Records which files the program's "Samples" folder holds, in the settings store.
// PLACEHOLDER: does nothing yet; the sample files are built separately and replace it.
void SaveSampleSnapshot(const QString& programFolder);

} // namespace orv
