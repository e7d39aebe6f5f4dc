#include "folders/SelectFolder.h"

#include "folders/PathHelpers.h"
#include "shell/Interaction.h"

namespace orv {

QString SelectFolder(Interaction& ui, QWidget* owner, const QString& title,
                     const QString& startFolder) {
    QString folder = ui.chooseFolder(owner, title, startFolder);
    while (folder.size() > 1 && folder.endsWith(kSeparator))
        folder.chop(1);
    return folder;
}

} // namespace orv
