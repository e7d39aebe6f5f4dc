#pragma once

#include <QString>

class QWidget;

namespace orv {

class Interaction;

// The folder picker: only real folders can be confirmed, `startFolder` is preselected when it
// is a folder; when it is empty or gone the picker opens in the home folder. Returns the chosen
// path without a trailing separator (the root keeps its own), or "" when the user cancels.
QString SelectFolder(Interaction& ui, QWidget* owner, const QString& title,
                     const QString& startFolder);

} // namespace orv
