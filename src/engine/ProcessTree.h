#pragma once

#include <QList>
#include <QtGlobal>

namespace orv {

// A process and every process it started, however deep, as /proc shows them now: the engine
// starts helpers (ghostscript for EPS pictures, say) that may leave its process group.
QList<qint64> processTree(qint64 pid);

// The resident memory of `pid` and all its descendants together, 0 when unknown. Read ten times
// a second during engine calls.
qint64 processTreeResidentBytes(qint64 pid);

// Sends `signal` to every process of the tree, the descendants first found before the signal.
void signalProcessTree(qint64 pid, int signal) noexcept;

} // namespace orv
