#include "samples/Samples.h"

namespace orv {

// PLACEHOLDER until the sample files are built: the start-up already calls it where it must.
void SaveSampleSnapshot(const QString&) {}

} // namespace orv
