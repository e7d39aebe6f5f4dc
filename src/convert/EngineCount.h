#pragma once

#include "convert/ProcessLimits.h"

#include <QtGlobal>

namespace orv {

// Memory set aside for one engine converting a large deck.
inline constexpr qint64 kEngineMemoryBudget = qint64(1024) * 1024 * 1024;

// How many engines a machine with `cores` processors and `freeBytes` of available memory serves
// at once: one per core, as many as the memory holds, at least one.
int engineCountFor(int cores, qint64 freeBytes);

// The number of engines to convert with: ORVALIS_ENGINES when it holds a number from 1 to 64,
// otherwise engineCountWithin() what this process may use.
int engineCount();

// engineCountFor() the processors and the memory still available within `limits`: those of
// the machine, or of the control group and the CPU affinity where they are tighter.
int engineCountWithin(const ProcessLimits& limits);

} // namespace orv
