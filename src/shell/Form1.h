#pragma once

#include "convert/BatchRun.h"
#include "convert/ConversionWorkers.h"
#include "convert/OutputOptions.h"
#include "filelist/CommonDialog.h"
#include "shell/Pointer.h"
#include "shell/Services.h"

#include <QCursor>
#include <QPersistentModelIndex>
#include <QWidget>
#include <exception>
#include <memory>

class QFrame;
class QGroupBox;
class QLineEdit;
class QMimeData;
class QPushButton;
class QRadioButton;

namespace orv {

class FileList;
class ListView;
class ProgressBar;

// The main window. Form_Load runs the start-up before the window is shown; afterwards all work
// happens in the handlers of its controls. The controls carry their own names as object
// names. The batch run reads the output options from the window and shows its progress there.
class Form1 : public QWidget, public OutputOptions, public BatchView {
    Q_OBJECT
    Q_PROPERTY(int mousePointer READ mousePointer WRITE setMousePointer)
public:
    explicit Form1(const Services& services, QWidget* parent = nullptr);
    ~Form1() override;

    // The start-up sequence. False when the program must end without showing the window.
    bool Form_Load();

    // 0 default, 1 arrow, 11 hourglass (busy), 99 the hand read in at start-up.
    int mousePointer() const { return m_pointer; }
    void setMousePointer(int value) override;
    // The image of pointer value 99; the arrow until a cursor file has been loaded.
    const QCursor& mouseIcon() const { return m_mouseIcon; }

    FileList& fileList() { return *m_list; }
    ListView* listView() const { return ListView1; }
    ProgressBar* progressBar() const { return ProgressBar1; }

    // Set once the window has been closed: the program is ending.
    bool unloaded() const { return m_unloaded; }

    // True while "Start Converting" runs.
    bool Converting() const { return m_batch->Converting(); }

    // The output options as the controls show them now.
    bool option1() const override;
    bool option2() const override;
    QString text1() const override;

    // The run's progress on ProgressBar1.
    void setProgressValue(int value) override;
    void setProgressText(const QString& text) override;
    bool stopRequested() const override { return m_unloaded; }
    // A file's result goes to its entry, wherever the entry stands by now.
    void entryDone(quint64 key, const FileOutcome& outcome) override;

    // The threads that convert the files, as many as engines run at once.
    ConversionWorkers& workers() { return *m_workers; }

    // Pixels for a length in twips at the screen's logical resolution.
    int twips(int value) const;

    // Handlers, named after their control and event.
    void Form_MouseMove();
    void Frame5_MouseMove();
    void Frame1_MouseMove();
    void Text1_MouseMove();
    void PushButton_MouseMove();

    void PushButton1_Click();
    void PushButton2_Click();
    void PushButton3_Click();
    void PushButton4_Click();
    void PushButton5_Click();
    void PushButton6_Click();
    void PushButton7_Click();
    void Option1_Click();
    void Option2_Click();
    void Text1_Change();

    void ListView1_MouseDown();
    void ListView1_ItemClick(int position);
    void ListView1_MouseMove(const QPoint& pos);
    void ListView1_MouseUp();
    void ListView1_DblClick();
    void ListView1_KeyDown(int keyCode);
    void ListView1_OLEDragDrop(const QMimeData* data);

protected:
    void closeEvent(QCloseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void createControls();
    void applyLayout();
    void connectHandlers();
    void Form_Unload();

    // Start-up steps that touch the window.
    void ApplySkin();
    void loadHandCursor();

    // Assignments that run the change and click behaviour of the output options, as a click
    // or a keystroke would; a failure in that behaviour surfaces at the assignment.
    void assignText1(const QString& text);
    void assignOption(QRadioButton* option, bool on);
    void storeOptions();

    // Sets the pointer unless the window shows the hourglass.
    void showPointerUnlessBusy(int value);
    void removeSelectedEntry();
    QCursor loadDragIcon() const;

    // A file beside the program, given by its path parts.
    QString programFile(std::initializer_list<QString> parts) const;

    // Handlers without an error trap of their own: an unexpected failure is shown, never
    // passed into Qt's event loop.
    template <class F> void untrapped(F&& handler) noexcept {
        try {
            handler();
        } catch (...) {
            reportUnexpected();
        }
    }
    void reportUnexpected() noexcept;

    Interaction& m_ui;
    Automation& m_automation;
    ShellPlatform& m_platform;

    FileList* m_list = nullptr;
    QPushButton* PushButton1 = nullptr;
    QPushButton* PushButton2 = nullptr;
    QPushButton* PushButton3 = nullptr;
    QPushButton* PushButton4 = nullptr;
    QPushButton* PushButton5 = nullptr;
    QPushButton* PushButton6 = nullptr;
    QPushButton* PushButton7 = nullptr;
    ListView* ListView1 = nullptr;
    QGroupBox* Frame5 = nullptr;
    QFrame* Frame1 = nullptr;
    QRadioButton* Option1 = nullptr;
    QRadioButton* Option2 = nullptr;
    QLineEdit* Text1 = nullptr;
    ProgressBar* ProgressBar1 = nullptr;
    CommonDialog CommonDialog1;
    std::unique_ptr<ConversionWorkers> m_workers;
    std::unique_ptr<BatchRun> m_batch;

    int m_pointer = pointer::Default;
    QCursor m_mouseIcon{Qt::ArrowCursor};
    qreal m_dpi = 96;
    bool m_unloaded = false;

    // The last folder picked with the browse button, between its read and its write.
    QString LastFolderDot;

    // Reorder by dragging.
    bool Dragging = false;
    QPersistentModelIndex DragItem;

    // A failure of the change behaviour while the program itself assigns Text1.
    bool m_assigningText1 = false;
    std::exception_ptr m_text1Failure;
};

} // namespace orv
