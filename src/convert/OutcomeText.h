#pragma once

#include "convert/FileOutcome.h"
#include "filelist/FileList.h"

namespace orv {

// How a file's outcome is shown beside its list entry: converted and where to (renamed, or with
// the losses a check found), or why it failed; the details hold every line of it.
EntryResult entryResultOf(const FileOutcome& outcome);

// How many files of a run converted and how many failed.
struct RunCounts {
    int converted = 0;
    int failed = 0;
    void add(const FileOutcome& outcome);
};

// What the window says of a run once it has ended: "3 converted, 1 failed", and where failures
// are, how to step through them.
QString runSummaryText(const RunCounts& counts);

} // namespace orv
