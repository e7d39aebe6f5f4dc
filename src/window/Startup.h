#pragma once

#include <QIcon>
#include <QImage>
#include <QString>

class QWidget;

namespace orv {

class Automation;
class Interaction;
class ShellPlatform;

// The user's Desktop folder (the home folder where there is none) with a separator appended:
// the default output folder. Raises error 5 when the folder cannot be determined.
QString GetDesktopFolder(const ShellPlatform& platform);

// The application title for a display name: cut at the last space, word by word, until at
// most 40 characters are left. The first cut is always made; a name without a space (or a
// last word that is still too long) is kept as it is.
QString appTitleFor(const QString& displayName);

// Makes the title of the display name the program's application title.
void SetAppTitle();

// On one start in a hundred (the draw is 7), opens the maker's home page.
void MaybeOpenHomePage(ShellPlatform& platform, Interaction& ui);

// The start-up check, in two halves. First the automation object is created and released at once
// (run it on the thread that owns the component): "" when that worked, otherwise the box text,
// which says what is missing when the engine is not installed and why it cannot start when it is.
QString powerPointUnavailableText(Automation& automation);
// Then, when it did not work, the box is shown and the answer is false: the program must end.
// Nothing inside is reported as an error.
bool CheckPowerPointInstalled(Interaction& ui, const QString& unavailable, QWidget* owner);

inline const QString kNotInstalledText = QStringLiteral(
    "LibreOffice Impress is not installed on this computer. You need to have it installed to use "
    "this software without error.\r\n\r\nInstall the Debian package libreoffice-impress-nogui "
    "(or libreoffice-impress).");

// The box's text when the engine is installed but cannot start, for `reason`.
QString cannotStartText(const QString& reason);

// The program's icon drawn at `size` x `size` pixels. It needs no running application, so the
// build can draw the desktop's icon files from it too.
QImage programIconImage(int size);

// The program's icon, drawn at four sizes.
QIcon programIcon();

} // namespace orv
