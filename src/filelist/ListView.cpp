#include "filelist/ListView.h"

#include "filelist/DropIntake.h"
#include "filelist/FileList.h"
#include "filelist/PathElide.h"
#include "folders/PathHelpers.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyledItemDelegate>
#include <QToolTip>

namespace orv {

namespace {

constexpr int kMinimumFileColumnWidth = 60;

// Paints each cell with the text shortened as the view shows it: paths in their middle, keeping
// the file name; other texts at their end.
class CellDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // The option for painting the cell of `index` in `rect`, its text as it will show.
    QStyleOptionViewItem shownOption(const QStyleOptionViewItem& option,
                                     const QModelIndex& index) const {
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        const QWidget* widget = opt.widget;
        QStyle* style = widget ? widget->style() : QApplication::style();
        const int room =
            style->subElementRect(QStyle::SE_ItemViewItemText, &opt, widget).width() -
            2 * (style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1);
        if (index.column() == 0)
            opt.text = elidePath(opt.text, opt.fontMetrics, room, kSeparator);
        else
            opt.text = opt.fontMetrics.elidedText(opt.text, Qt::ElideRight, room);
        return opt;
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        const QStyleOptionViewItem opt = shownOption(option, index);
        const QWidget* widget = opt.widget;
        QStyle* style = widget ? widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);
    }
};

} // namespace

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
    setItemDelegate(new CellDelegate(this));
    setTextElideMode(Qt::ElideMiddle);
    // A width given to the file column (the start-up's, or the user's drag) is the one it keeps.
    connect(header(), &QHeaderView::sectionResized, this, [this](int section, int, int size) {
        if (section == 0 && !m_fitting) {
            m_fileColumnWidth = size;
            m_widthAtFileColumnWidth = width();
        }
    });
}

void ListView::setFileList(FileList* list) {
    m_list = list;
    setModel(list);
    connect(list, &QAbstractItemModel::columnsInserted, this, &ListView::fitColumns);
    connect(list, &QAbstractItemModel::columnsRemoved, this, &ListView::fitColumns);
}

int ListView::resultColumnWidth() const {
    // Its widest word with the sign and the margins around both, or its header if wider.
    const QFontMetrics fm(font());
    int word = 0;
    for (ResultKind k :
         {ResultKind::Converted, ResultKind::Renamed, ResultKind::Lossy, ResultKind::Failed})
        word = qMax(word, fm.horizontalAdvance(resultWord(k)));
    const int margin = style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1;
    const int cell = iconSize().isValid() ? iconSize().width() : 16;
    const int sign = style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, this);
    const int item = qMax(cell, sign) + word + 6 * margin;
    const QString title =
        m_list->headerData(m_list->resultColumnShown(), Qt::Horizontal, Qt::DisplayRole).toString();
    const int headerText = QFontMetrics(header()->font()).horizontalAdvance(title) + 4 * margin;
    return qMax(item, headerText);
}

void ListView::fitColumns() {
    if (!m_list || m_fitting || m_list->columnCountValue() == 0)
        return;
    m_fitting = true;
    const int result = m_list->resultColumnShown();
    if (result > 0) {
        const int resultWidth = resultColumnWidth();
        setColumnWidth(result, resultWidth);
        setColumnWidth(0, qMax(kMinimumFileColumnWidth, viewport()->width() - resultWidth));
    } else if (m_fileColumnWidth > 0) {
        setColumnWidth(0, m_fileColumnWidth + qMax(0, width() - m_widthAtFileColumnWidth));
    }
    m_fitting = false;
}

bool ListView::viewportEvent(QEvent* event) {
    // The visible width changes with the window and with the vertical scroll bar.
    if (event->type() == QEvent::Resize)
        fitColumns();
    // A shortened path shows whole as its tooltip; over a path that shows whole, the list's
    // own hint stays.
    if (event->type() == QEvent::ToolTip && m_list) {
        const auto* help = static_cast<QHelpEvent*>(event);
        const QModelIndex i = indexAt(help->pos());
        if (i.isValid() && i.column() == 0) {
            const QString path = m_list->text(i.row() + 1);
            if (shownText(i.row() + 1, 0) != path) {
                QToolTip::showText(help->globalPos(), path, viewport(), visualRect(i));
                return true;
            }
        }
    }
    return QTreeView::viewportEvent(event);
}

void ListView::showResultDetails(int position) {
    if (!m_list || position < 1 || position > m_list->count())
        return;
    const int column = m_list->resultColumnShown();
    if (column < 0)
        return;
    const QModelIndex i = m_list->index(position - 1, column);
    const QString details = i.data(Qt::ToolTipRole).toString();
    if (details.isEmpty())
        return;
    const QRect cell = visualRect(i);
    QToolTip::showText(viewport()->mapToGlobal(cell.bottomLeft()), details, viewport(), cell);
}

QString ListView::shownText(int position, int column) const {
    if (!m_list || position < 1 || position > m_list->count() || column < 0 ||
        column >= m_list->columnCount())
        return QString();
    const QModelIndex i = m_list->index(position - 1, column);
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    option.rect = visualRect(i);
    return static_cast<const CellDelegate*>(itemDelegate())->shownOption(option, i).text;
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
    emit mouseDown();
    QTreeView::mousePressEvent(event);
    // An item click is a left click on an entry; it comes with the press, so that a drag can
    // start from it.
    if (event->button() == Qt::LeftButton) {
        if (const int p = positionAt(event->position().toPoint())) {
            emit entryClicked(p);
            // A click on a result shows its whole text.
            if (m_list && m_list->resultColumnShown() >= 0 &&
                indexAt(event->position().toPoint()).column() == m_list->resultColumnShown())
                showResultDetails(p);
        }
    }
}

void ListView::mouseMoveEvent(QMouseEvent* event) {
    emit mouseMoved(event->position().toPoint());
    // With a button held the window's reorder code owns the move: no rubber band, no
    // selection following the pointer, no drag of the view's own.
    if (event->buttons() == Qt::NoButton)
        QTreeView::mouseMoveEvent(event);
}

void ListView::mouseReleaseEvent(QMouseEvent* event) {
    QTreeView::mouseReleaseEvent(event);
    emit mouseUp();
}

void ListView::mouseDoubleClickEvent(QMouseEvent* event) {
    // The second press of a double-click: a mouse down, then the double-click itself.
    emit mouseDown();
    emit entryDoubleClicked();
    event->accept();
}

void ListView::keyPressEvent(QKeyEvent* event) {
    emit keyDown(virtualKeyCode(event->key()));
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
        emit dataDropped(event->mimeData());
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
    case Qt::Key_F1:
    case Qt::Key_F2:
    case Qt::Key_F3:
    case Qt::Key_F4:
    case Qt::Key_F5:
    case Qt::Key_F6:
    case Qt::Key_F7:
    case Qt::Key_F8:
    case Qt::Key_F9:
    case Qt::Key_F10:
    case Qt::Key_F11:
    case Qt::Key_F12:
        return 112 + (qtKey - Qt::Key_F1);
    default:
        return 0;
    }
}

} // namespace orv
