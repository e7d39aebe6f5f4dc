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

// True when the entry's time of last modification can be read.
bool FileExistsByDate(const QString& path);

// The application title for a display name: cut at the last space, word by word, until at
// most 40 characters are left. The first cut is always made; a name without a space (or a
// last word that is still too long) is kept as it is.
QString appTitleFor(const QString& displayName);

// Makes the title of the display name the program's application title.
void SetAppTitle();

// On one start in a hundred (the draw is 7), opens the maker's home page.
void MaybeOpenHomePage(ShellPlatform& platform, Interaction& ui);

// Creates the automation object and releases it at once. When that fails, tells the user and
// answers false: the program must end. Nothing inside is reported as an error.
bool CheckPowerPointInstalled(Interaction& ui, Automation& automation, QWidget* owner);
// Its two halves: the creation and release, true when it worked (run it on the thread that
// owns the component), and the message when it did not.
bool CanCreatePowerPoint(Automation& automation);
bool CheckPowerPointInstalled(Interaction& ui, bool created, QWidget* owner);

inline const QString kNotInstalledText = QStringLiteral(
    "PowerPoint is not installed on this computer. You need to have it installed to use this "
    "software without error.");

// The program's icon drawn at `size` x `size` pixels. It needs no running application, so the
// build can draw the desktop's icon files from it too.
QImage programIconImage(int size);

// The program's icon, drawn at four sizes.
QIcon programIcon();

} // namespace orv
