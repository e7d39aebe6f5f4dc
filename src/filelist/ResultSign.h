#pragma once

#include "filelist/FileList.h"

#include <QColor>
#include <QIcon>

namespace orv {

// The sign beside an outcome's word. Shape and mark differ as well as colour, so that the
// outcomes stay apart for a reader who does not tell the colours apart: a circle with a tick
// (converted), a circle with an arrow (converted under another name), a triangle with "!"
// (converted with losses), a square with a cross (failed).
QIcon resultSign(ResultKind kind);

// The colour the sign is filled with.
QColor resultSignColour(ResultKind kind);

} // namespace orv
