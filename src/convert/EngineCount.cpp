/*
 * Picks how many engines to run from an environment override, else from the processors and the
 * memory this process may still use, at one kEngineMemoryBudget per engine.
 */
#include "convert/EngineCount.h"

#include <algorithm>
#include <limits>

namespace orv {

// Example: 8 cores and 3 GiB free give min(8, 3) = 3; less than 1 GiB free gives 0, raised to 1.
int engineCountFor(int cores, qint64 freeBytes) {
    const qint64 byMemory = freeBytes / kEngineMemoryBudget;
    return static_cast<int>(std::max<qint64>(1, std::min<qint64>(cores, byMemory)));
}

int engineCount() {
    bool ok = false;
    const int chosen = qEnvironmentVariableIntValue("ORVALIS_ENGINES", &ok);
    if (ok && chosen >= 1 && chosen <= 64)
        return chosen;
    return engineCountWithin(processLimits());
}

int engineCountWithin(const ProcessLimits& limits) {
    // Without a figure for the memory, the processors alone decide.
    return engineCountFor(limits.cpus, limits.available < 0 ? std::numeric_limits<qint64>::max()
                                                            : limits.available);
}

} // namespace orv
