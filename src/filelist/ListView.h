#pragma once

#include <QCursor>
#include <QMimeData>
#include <QTreeView>

namespace orv {

class FileList;

// The list control of the main window: report view with one column, plain text entries, one
// selected entry. It reports the mouse, keyboard and drop events that the window handles, and
// keeps its own pointer value (0 default, 1 arrow, 99 its custom image).
//
// Paths too long for the file column are shortened in their middle, the file name kept whole,
// the full path in the tooltip. The file column keeps the width it is given (by the start-up,
// or by the user dragging the | line), widened by as much as the list has grown since; while
// results show, the Result column is as wide as its longest word with its sign, and the file
// column takes the rest of the visible width, so that both read without scrolling.
class ListView : public QTreeView {
    Q_OBJECT
    Q_PROPERTY(int mousePointer READ mousePointer WRITE setMousePointer)
public:
    explicit ListView(QWidget* parent = nullptr);

    void setFileList(FileList* list);
    FileList* fileList() const { return m_list; }

    int mousePointer() const { return m_pointer; }
    void setMousePointer(int value);
    // The image shown while the pointer value is 99.
    void setMouseIcon(const QCursor& cursor);
    const QCursor& mouseIcon() const { return m_icon; }

    // Positions count from 1; 0 means none.
    int selectedPosition() const;
    void selectPosition(int position);
    // No selected and no current entry, so that a key held down acts on nothing.
    void selectNothing();
    int positionAt(const QPoint& viewportPos) const;
    void ensurePositionVisible(int position);

    // The whole result text of the entry at `position`, shown beside it as a tooltip; nothing
    // happens for an entry without a result.
    void showResultDetails(int position);
    // The text the view paints in a cell now, shortened as it shows (column 0 the file, the
    // result column the outcome's word).
    QString shownText(int position, int column) const;

signals:
    void mouseDown();
    void entryClicked(int position);
    void mouseMoved(const QPoint& pos);
    void mouseUp();
    void entryDoubleClicked();
    void keyDown(int keyCode);
    void dataDropped(const QMimeData* data);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    void applyPointer();
    void fitColumns();
    int resultColumnWidth() const;

    FileList* m_list = nullptr;
    int m_pointer = 0;
    QCursor m_icon{Qt::ArrowCursor};
    // The file column's width as last given, and the list's width at that time.
    int m_fileColumnWidth = 0;
    int m_widthAtFileColumnWidth = 0;
    bool m_fitting = false;
};

// The Windows virtual-key code of a Qt key (Delete is 46), 0 for keys the program never tests.
int virtualKeyCode(int qtKey);

} // namespace orv
