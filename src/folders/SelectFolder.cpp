#include "folders/SelectFolder.h"

#include "base/Interaction.h"
#include "folders/PathHelpers.h"

#include <QDir>

namespace orv {

QString SelectFolder(Interaction& ui, QWidget* owner, const QString& title,
                     const QString& startFolder) {
    // Without a start folder a dialog would open wherever any dialog of the program last was.
    const QString start = IsFolder(startFolder) ? startFolder : QDir::homePath();
    QString folder = ui.chooseFolder(owner, title, start);
    while (folder.size() > 1 && folder.endsWith(kSeparator))
        folder.chop(1);
    return folder;
}

} // namespace orv
