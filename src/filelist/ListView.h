#pragma once

#include <QCursor>
#include <QMimeData>
#include <QTreeView>

namespace orv {

class FileList;

// The list control of the main window: report view with one column, plain text entries, one
// selected entry. It reports the mouse, keyboard and drop events that the window handles, and
// keeps its own pointer value (0 default, 1 arrow, 99 its custom image).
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

signals:
    void MouseDown();
    void ItemClick(int position);
    void MouseMove(const QPoint& pos);
    void MouseUp();
    void DblClick();
    void KeyDown(int keyCode);
    void OLEDragDrop(const QMimeData* data);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void applyPointer();

    FileList* m_list = nullptr;
    int m_pointer = 0;
    QCursor m_icon{Qt::ArrowCursor};
};

// The Windows virtual-key code of a Qt key (Delete is 46), 0 for keys the program never tests.
int virtualKeyCode(int qtKey);

} // namespace orv
