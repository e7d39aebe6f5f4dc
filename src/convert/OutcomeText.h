#pragma once

#include "convert/FileOutcome.h"
#include "filelist/FileList.h"

namespace orv {

// How a file's outcome is shown beside its list entry: converted and where to (renamed, or with
// the losses a check found), or why it failed; the details hold every line of it.
EntryResult entryResultOf(const FileOutcome& outcome);

} // namespace orv
