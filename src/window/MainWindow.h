#pragma once

#include "base/Pointer.h"
#include "convert/BatchRun.h"
#include "convert/ConversionWorkers.h"
#include "convert/OutcomeText.h"
#include "convert/OutputOptions.h"
#include "filelist/CommonDialog.h"
#include "window/Services.h"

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

// The main window. load runs the start-up before the window is shown; afterwards all work
// happens in the handlers of its controls. The controls carry their own names as object
// names. The batch run reads the output options from the window and shows its progress there.
class MainWindow : public QWidget, public OutputOptions, public BatchView {
    Q_OBJECT
    Q_PROPERTY(int mousePointer READ mousePointer WRITE setMousePointer)
public:
    explicit MainWindow(const Services& services, QWidget* parent = nullptr);
    ~MainWindow() override;

    // The start-up sequence. False when the program must end without showing the window.
    bool load();
    // Once the window shows: starts the first engine in the background and, when it cannot
    // start, says why as load would and ends the program.
    void checkEngineStarts();

    // 0 default, 1 arrow, 11 hourglass (busy), 99 the hand read in at start-up.
    int mousePointer() const { return m_pointer; }
    void setMousePointer(int value) override;
    // The image of pointer value 99; the arrow until a cursor file has been loaded.
    const QCursor& mouseIcon() const { return m_mouseIcon; }

    FileList& fileList() { return *m_list; }
    ListView* listView() const { return m_listView; }
    ProgressBar* progressBar() const { return m_progressBar; }

    // Set once the window has been closed: the program is ending.
    bool unloaded() const { return m_unloaded; }

    // True while "Start Converting" runs.
    bool isConverting() const { return m_batch->isConverting(); }

    // The output options as the controls show them now.
    bool saveToFolder() const override;
    bool saveBeside() const override;
    QString outputFolder() const override;

    // The run's progress on m_progressBar.
    void setProgressValue(int value) override;
    void setProgressText(const QString& text) override;
    bool stopRequested() const override { return m_unloaded; }
    // A file's result goes to its entry, wherever the entry stands by now.
    void entryDone(quint64 key, const FileOutcome& outcome) override;
    // Once "Done." has been answered, the bar says how many files converted and failed.
    void runEnded() override;

    // Selects the next entry after the selected one (from the top again at the end) whose file
    // failed, and shows why; nothing happens when none failed. F8 in the list.
    void showNextFailed();

    // The threads that convert the files, as many as engines run at once.
    ConversionWorkers& workers() { return *m_workers; }

    // Pixels for a length in twips at the screen's logical resolution.
    int twips(int value) const;

    // Handlers, named after their control and event.
    void windowMouseMove();
    void saveOptionFrameMouseMove();
    void outputFolderFrameMouseMove();
    void outputFolderMouseMove();
    void buttonMouseMove();

    void clearList();
    void loadSamples();
    void addFiles();
    void showHelp();
    void browseOutputFolder();
    void addAllInFolder();
    void startConverting();
    void saveToFolderClicked();
    void saveBesideClicked();
    void outputFolderChanged();

    void listMousePressed();
    void listItemClicked(int position);
    void listMouseMoved(const QPoint& pos);
    void listMouseReleased();
    void listDoubleClicked();
    void listKeyPressed(int keyCode);
    void listDropped(const QMimeData* data);

protected:
    void closeEvent(QCloseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void createControls();
    // The designed layout, with the room beyond the designed size given to the list (and the
    // widths of the controls above and below it).
    void applyLayout();
    void connectHandlers();
    void unload();

    // Start-up steps that touch the window.
    void applySkin();
    void loadHandCursor();

    // Assignments that run the change and click behaviour of the output options, as a click
    // or a keystroke would; a failure in that behaviour surfaces at the assignment.
    void assignOutputFolder(const QString& text);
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
    QPushButton* m_clearListButton = nullptr;
    QPushButton* m_loadSamplesButton = nullptr;
    QPushButton* m_addFilesButton = nullptr;
    QPushButton* m_helpButton = nullptr;
    QPushButton* m_browseFolderButton = nullptr;
    QPushButton* m_addFolderButton = nullptr;
    QPushButton* m_startButton = nullptr;
    ListView* m_listView = nullptr;
    QGroupBox* m_saveOptionFrame = nullptr;
    QFrame* m_outputFolderFrame = nullptr;
    QRadioButton* m_saveToFolderOption = nullptr;
    QRadioButton* m_saveBesideOption = nullptr;
    QLineEdit* m_outputFolderEdit = nullptr;
    ProgressBar* m_progressBar = nullptr;
    CommonDialog m_openFilesDialog;
    std::unique_ptr<ConversionWorkers> m_workers;
    std::unique_ptr<BatchRun> m_batch;

    RunCounts m_runCounts; // of the run under way, or the last one
    int m_pointer = pointer::Default;
    QCursor m_mouseIcon{Qt::ArrowCursor};
    qreal m_dpi = 96;
    bool m_unloaded = false;

    // The last folder picked with the browse button, between its read and its write.
    QString m_lastPickedOutputFolder;

    // Reorder by dragging.
    bool m_dragging = false;
    QPersistentModelIndex m_dragItem;

    // A failure of the change behaviour while the program itself assigns m_outputFolderEdit.
    bool m_assigningOutputFolder = false;
    std::exception_ptr m_outputFolderFailure;
};

} // namespace orv
