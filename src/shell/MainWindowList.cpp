// The user's editing of the file list: removal, reordering by dragging, drops.

#include "filelist/DropIntake.h"
#include "filelist/FileList.h"
#include "filelist/ListView.h"
#include "shell/IconFile.h"
#include "shell/MainWindow.h"
#include "shell/Platform.h"
#include "shell/RunError.h"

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
    Dragging = true;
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
    DragItem =
        selected ? QPersistentModelIndex(m_list->index(selected - 1, 0)) : QPersistentModelIndex();
}

void MainWindow::listMouseMoved(const QPoint& pos) {
    showPointerUnlessBusy(pointer::Default);
    if (!Dragging)
        return;
    // HitItem: the position of the entry under the pointer, 0 for none.
    const int HitItem = m_listView->positionAt(pos);
    // DragItem no longer valid: its entry has been removed from the list.
    if (HitItem == 0 || !DragItem.isValid())
        return;
    const int drag = DragItem.row() + 1;
    if (m_list->text(HitItem) == m_list->text(drag))
        return; // also the pointer resting on the moving entry itself
    // The texts change places, and each entry's result goes with its text.
    m_list->swapEntries(drag, HitItem);
    m_listView->selectPosition(HitItem);
    DragItem = QPersistentModelIndex(m_list->index(HitItem - 1, 0));

    const int screenY = m_platform.cursorPos().y();
    if (screenY < kScrollUpBelowY) {
        if (HitItem - 1 >= 1)
            m_listView->ensurePositionVisible(HitItem - 1);
    } else if (screenY > kScrollDownAboveY) {
        if (m_list->count() >= HitItem + 1)
            m_listView->ensurePositionVisible(HitItem + 1);
    }
}

void MainWindow::listMouseReleased() {
    Dragging = false;
    m_listView->setMousePointer(pointer::Arrow);
}

void MainWindow::listDropped(const QMimeData* data) {
    addDroppedItems(*m_list, droppedPaths(data), m_ui, this, [this] { return m_unloaded; });
}

} // namespace orv
