#include "filelist/ListView.h"

#include "filelist/DropIntake.h"
#include "filelist/FileList.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>

namespace orv {

ListView::ListView(QWidget* parent) : QTreeView(parent) {
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setTextElideMode(Qt::ElideNone);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Drops come in from other programs; the list never starts a drag of its own, and only the
    // window's reorder code scrolls it while a button is held.
    setDragEnabled(false);
    setDragDropMode(QAbstractItemView::NoDragDrop);
    setAutoScroll(false);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    setMouseTracking(true);
    header()->setStretchLastSection(false);
    header()->setSectionsMovable(false);
    header()->setSectionResizeMode(QHeaderView::Interactive);
    header()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
}

void ListView::setFileList(FileList* list) {
    m_list = list;
    setModel(list);
}

void ListView::setMousePointer(int value) {
    m_pointer = value;
    applyPointer();
}

void ListView::setMouseIcon(const QCursor& cursor) {
    m_icon = cursor;
    applyPointer();
}

void ListView::applyPointer() {
    switch (m_pointer) {
    case 0:
        viewport()->unsetCursor();
        break;
    case 99:
        viewport()->setCursor(m_icon);
        break;
    default:
        viewport()->setCursor(Qt::ArrowCursor);
        break;
    }
}

int ListView::selectedPosition() const {
    if (!selectionModel())
        return 0;
    const QModelIndexList rows = selectionModel()->selectedRows();
    return rows.isEmpty() ? 0 : rows.first().row() + 1;
}

void ListView::selectPosition(int position) {
    if (!m_list || position < 1 || position > m_list->count())
        return;
    const QModelIndex i = m_list->index(position - 1, 0);
    selectionModel()->setCurrentIndex(i, QItemSelectionModel::ClearAndSelect |
                                             QItemSelectionModel::Rows);
}

void ListView::selectNothing() {
    if (selectionModel())
        selectionModel()->clear();
}

int ListView::positionAt(const QPoint& viewportPos) const {
    const QModelIndex i = indexAt(viewportPos);
    return i.isValid() ? i.row() + 1 : 0;
}

void ListView::ensurePositionVisible(int position) {
    if (m_list && position >= 1 && position <= m_list->count())
        scrollTo(m_list->index(position - 1, 0), QAbstractItemView::EnsureVisible);
}

void ListView::mousePressEvent(QMouseEvent* event) {
    emit MouseDown();
    QTreeView::mousePressEvent(event);
    // An item click is a left click on an entry; it comes with the press, so that a drag can
    // start from it.
    if (event->button() == Qt::LeftButton) {
        if (const int p = positionAt(event->position().toPoint()))
            emit ItemClick(p);
    }
}

void ListView::mouseMoveEvent(QMouseEvent* event) {
    emit MouseMove(event->position().toPoint());
    // With a button held the window's reorder code owns the move: no rubber band, no
    // selection following the pointer, no drag of the view's own.
    if (event->buttons() == Qt::NoButton)
        QTreeView::mouseMoveEvent(event);
}

void ListView::mouseReleaseEvent(QMouseEvent* event) {
    QTreeView::mouseReleaseEvent(event);
    emit MouseUp();
}

void ListView::mouseDoubleClickEvent(QMouseEvent* event) {
    // The second press of a double-click: a mouse down, then the double-click itself.
    emit MouseDown();
    emit DblClick();
    event->accept();
}

void ListView::keyPressEvent(QKeyEvent* event) {
    emit KeyDown(virtualKeyCode(event->key()));
    QTreeView::keyPressEvent(event);
}

namespace {

// The list only reads the dropped paths. Whatever the source proposes, the answer is a copy:
// a source told "moved" may delete its originals. A source that offers no copy is refused.
bool acceptAsCopy(QDropEvent* event) {
    if (!offersFileList(event->mimeData()) || !(event->possibleActions() & Qt::CopyAction)) {
        event->ignore();
        return false;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
    return true;
}

} // namespace

void ListView::dragEnterEvent(QDragEnterEvent* event) {
    acceptAsCopy(event);
}

void ListView::dragMoveEvent(QDragMoveEvent* event) {
    acceptAsCopy(event);
}

void ListView::dropEvent(QDropEvent* event) {
    if (acceptAsCopy(event))
        emit OLEDragDrop(event->mimeData());
}

int virtualKeyCode(int qtKey) {
    if ((qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) || (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9))
        return qtKey; // the same codes in both
    switch (qtKey) {
    case Qt::Key_Backspace:
        return 8;
    case Qt::Key_Tab:
        return 9;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return 13;
    case Qt::Key_Shift:
        return 16;
    case Qt::Key_Control:
        return 17;
    case Qt::Key_Alt:
        return 18;
    case Qt::Key_Escape:
        return 27;
    case Qt::Key_Space:
        return 32;
    case Qt::Key_PageUp:
        return 33;
    case Qt::Key_PageDown:
        return 34;
    case Qt::Key_End:
        return 35;
    case Qt::Key_Home:
        return 36;
    case Qt::Key_Left:
        return 37;
    case Qt::Key_Up:
        return 38;
    case Qt::Key_Right:
        return 39;
    case Qt::Key_Down:
        return 40;
    case Qt::Key_Insert:
        return 45;
    case Qt::Key_Delete:
        return 46;
    case Qt::Key_Period:
        return 190;
    default:
        return 0;
    }
}

} // namespace orv
