#pragma once

#include <QString>

namespace orv {

// What this process may use, as far as its control group (a Slurm task's, a container's), its
// CPU affinity and the machine allow, whichever is tightest.
struct ProcessLimits {
    int cpus = 1;          // processors it may keep busy at once
    qint64 memory = -1;    // bytes it may use in all; -1 when unknown
    qint64 available = -1; // bytes it may still take now; -1 when unknown
};

// Reads the limits from the files below `root` as the system lays them out below "/":
// proc/meminfo, proc/self/cgroup and the control groups under sys/fs/cgroup (version 2:
// memory.max, memory.current, memory.stat, cpu.max, cpuset.cpus.effective; version 1: the
// memory, cpu and cpuset controllers), each group's limits and those of the groups above it.
// `cpus` is what the machine and the CPU affinity allow.
ProcessLimits readProcessLimits(const QString& root, int cpus);

// This process's limits.
ProcessLimits processLimits();

} // namespace orv
