// The user's editing of the file list: removal, reordering by dragging, drops.

#include "filelist/DropIntake.h"
#include "filelist/FileList.h"
#include "filelist/ListView.h"
#include "shell/Form1.h"
#include "shell/IconFile.h"
#include "shell/Platform.h"
#include "shell/RunError.h"

#include <QPixmap>

namespace orv {

namespace {

constexpr int kDeleteKey = 46;

// Screen rows (pixels from the top of the screen) above and below which a drag scrolls.
constexpr int kScrollUpBelowY = 305;
constexpr int kScrollDownAboveY = 364;

} // namespace

void Form1::removeSelectedEntry() {
    if (m_pointer == pointer::Hourglass)
        return;
    if (m_list->count() == 0)
        return;
    if (const int p = ListView1->selectedPosition()) {
        m_list->remove(p);
        // The view would select the next entry, and a held Delete key would empty the list
        // downward.
        ListView1->selectNothing();
    }
}

void Form1::ListView1_DblClick() {
    removeSelectedEntry();
}

void Form1::ListView1_KeyDown(int keyCode) {
    if (keyCode == kDeleteKey)
        removeSelectedEntry();
}

void Form1::ListView1_MouseDown() {
    Dragging = true;
}

QCursor Form1::loadDragIcon() const {
    try {
        const IconImage icon = loadIconFile(programFile({QStringLiteral("drag.ico")}));
        return QCursor(QPixmap::fromImage(icon.image), icon.hotspot.x(), icon.hotspot.y());
    } catch (const RunError&) {
        return QCursor(Qt::ArrowCursor); // without the image the standard pointer shows
    }
}

void Form1::ListView1_ItemClick(int) {
    ListView1->setMousePointer(pointer::Custom);
    ListView1->setMouseIcon(loadDragIcon());
    // The list never starts a drag transfer of its own (see ListView).
    const int selected = ListView1->selectedPosition();
    DragItem =
        selected ? QPersistentModelIndex(m_list->index(selected - 1, 0)) : QPersistentModelIndex();
}

void Form1::ListView1_MouseMove(const QPoint& pos) {
    showPointerUnlessBusy(pointer::Default);
    if (!Dragging)
        return;
    // HitItem: the position of the entry under the pointer, 0 for none.
    const int HitItem = ListView1->positionAt(pos);
    // DragItem no longer valid: its entry has been removed from the list.
    if (HitItem == 0 || !DragItem.isValid())
        return;
    const int drag = DragItem.row() + 1;
    if (m_list->text(HitItem) == m_list->text(drag))
        return; // also the pointer resting on the moving entry itself
    // The texts change places, and each entry's result goes with its text.
    m_list->swapEntries(drag, HitItem);
    ListView1->selectPosition(HitItem);
    DragItem = QPersistentModelIndex(m_list->index(HitItem - 1, 0));

    const int screenY = m_platform.cursorPos().y();
    if (screenY < kScrollUpBelowY) {
        if (HitItem - 1 >= 1)
            ListView1->ensurePositionVisible(HitItem - 1);
    } else if (screenY > kScrollDownAboveY) {
        if (m_list->count() >= HitItem + 1)
            ListView1->ensurePositionVisible(HitItem + 1);
    }
}

void Form1::ListView1_MouseUp() {
    Dragging = false;
    ListView1->setMousePointer(pointer::Arrow);
}

void Form1::ListView1_OLEDragDrop(const QMimeData* data) {
    addDroppedItems(*m_list, droppedPaths(data), m_ui, this, [this] { return m_unloaded; });
}

} // namespace orv
