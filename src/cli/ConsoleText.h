#pragma once

#include <QByteArray>
#include <QString>

namespace orv {

// Texts for a terminal. File names come from strangers: a name holding an escape sequence must
// not clear the screen or set the window title, and a newline in a name must not split a line.

// A path as GNU ls shows it in its shell-escape style when the name holds a control character
// or bytes that are no valid UTF-8: quoted, each such byte written as an escape, e.g.
// 'a'$'\033''[2J.pptx'. Any other name is shown as it is, spaces and all.
QString quotePath(const QByteArray& nativePath);
QString quotePath(const QString& path);

// Free text (a reason, a message) on one line: control characters are written as the C escapes
// \n, \t, \033 ..., so nothing in the text reaches the terminal as a control.
QString escapeControls(const QString& text);

// The columns `text` takes on a terminal: wide East Asian characters two, combining marks none.
int displayWidth(const QString& text);

// At most `columns` columns of `text`; a cut shows "..." at the start, so the end of a name (its
// extension, its number) stays visible.
QString cutToWidth(const QString& text, int columns);

} // namespace orv
