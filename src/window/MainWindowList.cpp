// The user's editing of the file list: removal, reordering by dragging, drops.

#include "base/RunError.h"
#include "filelist/DropIntake.h"
#include "filelist/FileList.h"
#include "filelist/ListView.h"
#include "window/IconFile.h"
#include "window/MainWindow.h"
#include "window/Platform.h"

#include <QPixmap>

namespace orv {

namespace {

constexpr int kDeleteKey = 46;
constexpr int kF8Key = 119;

// Screen rows (pixels from the top of the screen) above and below which a drag scrolls.
constexpr int kScrollUpBelowY = 305;
constexpr int kScrollDownAboveY = 364;

} // namespace

void MainWindow::removeSelectedEntry() {
    if (m_pointer == pointer::Hourglass)
        return;
    if (m_list->count() == 0)
        return;
    if (const int p = m_listView->selectedPosition()) {
        m_list->remove(p);
        // The view would select the next entry, and a held Delete key would empty the list
        // downward.
        m_listView->selectNothing();
    }
}

void MainWindow::listDoubleClicked() {
    removeSelectedEntry();
}

void MainWindow::listKeyPressed(int keyCode) {
    if (keyCode == kDeleteKey)
        removeSelectedEntry();
    else if (keyCode == kF8Key)
        showNextFailed();
}

void MainWindow::listMousePressed() {
    m_dragging = true;
}

QCursor MainWindow::loadDragIcon() const {
    try {
        const IconImage icon = loadIconFile(programFile({QStringLiteral("drag.ico")}));
        return QCursor(QPixmap::fromImage(icon.image), icon.hotspot.x(), icon.hotspot.y());
    } catch (const RunError&) {
        return QCursor(Qt::ArrowCursor); // without the image the standard pointer shows
    }
}

void MainWindow::listItemClicked(int) {
    m_listView->setMousePointer(pointer::Custom);
    m_listView->setMouseIcon(loadDragIcon());
    // The list never starts a drag transfer of its own (see ListView).
    const int selected = m_listView->selectedPosition();
    m_dragItem =
        selected ? QPersistentModelIndex(m_list->index(selected - 1, 0)) : QPersistentModelIndex();
}

void MainWindow::listMouseMoved(const QPoint& pos) {
    showPointerUnlessBusy(pointer::Default);
    if (!m_dragging)
        return;
    // hitItem: the position of the entry under the pointer, 0 for none.
    const int hitItem = m_listView->positionAt(pos);
    // m_dragItem no longer valid: its entry has been removed from the list.
    if (hitItem == 0 || !m_dragItem.isValid())
        return;
    const int drag = m_dragItem.row() + 1;
    if (m_list->text(hitItem) == m_list->text(drag))
        return; // also the pointer resting on the moving entry itself
    // The texts change places, and each entry's result goes with its text.
    m_list->swapEntries(drag, hitItem);
    m_listView->selectPosition(hitItem);
    m_dragItem = QPersistentModelIndex(m_list->index(hitItem - 1, 0));

    const int screenY = m_platform.cursorPos().y();
    if (screenY < kScrollUpBelowY) {
        if (hitItem - 1 >= 1)
            m_listView->ensurePositionVisible(hitItem - 1);
    } else if (screenY > kScrollDownAboveY) {
        if (m_list->count() >= hitItem + 1)
            m_listView->ensurePositionVisible(hitItem + 1);
    }
}

void MainWindow::listMouseReleased() {
    m_dragging = false;
    m_listView->setMousePointer(pointer::Arrow);
}

void MainWindow::listDropped(const QMimeData* data) {
    addDroppedItems(*m_list, droppedPaths(data), m_ui, this, [this] { return m_unloaded; });
}

} // namespace orv
