/*
 * Keeps the application title in a function-local static that starts as the display name, and
 * shows caption-only message boxes under that title without an icon.
 */
#include "base/AppInfo.h"

#include "base/Interaction.h"

namespace orv {

namespace {
QString& titleStorage() {
    static QString title = kDisplayName;
    return title;
}
} // namespace

QString appTitle() {
    return titleStorage();
}

void setAppTitle(const QString& title) {
    titleStorage() = title;
}

MsgAnswer msgBox(Interaction& ui, QWidget* owner, const QString& text, MsgButtons buttons) {
    return ui.messageBox(owner, text, appTitle(), buttons, MsgIcon::None);
}

} // namespace orv
