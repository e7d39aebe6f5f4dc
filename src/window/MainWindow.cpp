/*
 * Builds the main window: it creates the controls at fixed twip positions converted with the
 * screen's DPI, stretches the list and the rows of controls as the window grows, and connects each
 * control's signal to its handler, wrapped in untrapped. It applies the pointer rule for mouse
 * moves and exposes the output options and the progress setters. It also takes each entry's
 * outcome and the run's end, and on close it stops the workers and exits the application.
 */
#include "window/MainWindow.h"

#include "base/AppInfo.h"
#include "base/ErrorReport.h"
#include "base/Interaction.h"
#include "convert/EngineCount.h"
#include "convert/OutcomeText.h"
#include "filelist/FileList.h"
#include "filelist/ListView.h"
#include "folders/PathHelpers.h"
#include "window/Platform.h"
#include "window/ProgressBar.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGroupBox>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QResizeEvent>

namespace orv {

namespace {

// The layout in twips: left, top, width, height.
struct Box {
    int left, top, width, height;
};

constexpr Box kClientArea{0, 0, 8040, 7230};
constexpr Box kHelpBox{120, 120, 7800, 405};
constexpr Box kListBox{120, 630, 7800, 2535};
constexpr Box kAddFilesBox{120, 3250, 3840, 405};
constexpr Box kAddFolderBox{4080, 3250, 3840, 405};
constexpr Box kClearListBox{120, 3760, 3840, 405};
constexpr Box kLoadSamplesBox{4080, 3760, 3840, 405};
constexpr Box kSaveOptionBox{120, 4230, 7800, 1815};
// Boxes marked as in a frame are placed relative to that frame, not to the window.
constexpr Box kSaveToFolderBox{240, 300, 3615, 255};     // in m_saveOptionFrame
constexpr Box kOutputFolderBox{480, 510, 6840, 810};     // in m_saveOptionFrame
constexpr Box kOutputFolderEditBox{240, 300, 5670, 345}; // in m_outputFolderFrame
constexpr Box kBrowseFolderBox{6000, 300, 600, 345};     // in m_outputFolderFrame
constexpr Box kSaveBesideBox{240, 1410, 3615, 255};      // in m_saveOptionFrame
constexpr Box kStartBox{120, 6180, 7800, 405};
constexpr Box kProgressBox{120, 6700, 7800, 405};

QFont arialBold(qreal points) {
    QFont f(QStringLiteral("Arial"));
    f.setPointSizeF(points);
    f.setBold(true);
    return f;
}

} // namespace

// The order matters: m_dpi must be set before twips is used, the controls must exist before layout
// and connections, and m_workers must exist before BatchRun, which takes it by reference.
MainWindow::MainWindow(const Services& services, QWidget* parent)
    : QWidget(parent), m_ui(services.ui), m_automation(services.automation),
      m_platform(services.platform), m_openFilesDialog(services.ui, this) {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(kDisplayName);
    // Falls back to 96 when Qt reports no positive DPI.
    m_dpi = logicalDpiY() > 0 ? logicalDpiY() : 96;
    createControls();
    // It opens at its designed size and can be made larger, not smaller.
    setMinimumSize(twips(kClientArea.width), twips(kClientArea.height));
    resize(minimumSize());
    applyLayout();
    connectHandlers();
    m_workers = std::make_unique<ConversionWorkers>(
        services.makeAutomation, m_automation,
        services.engines > 0 ? services.engines : engineCount(), m_ui, this);
    m_batch =
        std::make_unique<BatchRun>(m_automation, m_ui, this, *m_list, *this, *this, *m_workers);
}

MainWindow::~MainWindow() = default;

int MainWindow::twips(int value) const {
    // 1440 twips make an inch: 7800 twips are 520 pixels at 96 DPI and 780 at 144.
    return qRound(value * m_dpi / 1440.0);
}

void MainWindow::createControls() {
    setFont(arialBold(9));

    auto button = [this](QWidget* parent, const char* name, const QString& caption) {
        auto* b = new QPushButton(caption, parent);
        b->setObjectName(QLatin1String(name));
        b->setFont(arialBold(11.25));
        b->setAutoDefault(false);
        return b;
    };

    m_helpButton = button(this, "PushButton4", QStringLiteral("Help"));

    m_list = new FileList(this);
    m_listView = new ListView(this);
    m_listView->setObjectName(QStringLiteral("ListView1"));
    m_listView->setFileList(m_list);
    m_listView->setToolTip(QStringLiteral("Drag and drop files here. Double-click item to remove "
                                          "it. Move | line to right and out of window to reveal "
                                          "full names."));

    m_addFilesButton = button(this, "PushButton3", QStringLiteral("Add PPTX File(s)"));
    m_addFolderButton =
        button(this, "PushButton6", QStringLiteral("Add All PPTX File(s) In Folder"));
    m_clearListButton = button(this, "PushButton1", QStringLiteral("Clear List"));
    m_loadSamplesButton = button(this, "PushButton2", QStringLiteral("Load Sample/Example Files"));

    m_saveOptionFrame = new QGroupBox(QStringLiteral("Save Option"), this);
    m_saveOptionFrame->setObjectName(QStringLiteral("Frame5"));
    m_saveToFolderOption =
        new QRadioButton(QStringLiteral("Save results to this folder:"), m_saveOptionFrame);
    m_saveToFolderOption->setObjectName(QStringLiteral("Option1"));
    m_saveToFolderOption->setChecked(true);
    m_outputFolderFrame = new QFrame(m_saveOptionFrame);
    m_outputFolderFrame->setObjectName(QStringLiteral("Frame1"));
    m_outputFolderFrame->setFrameShape(QFrame::NoFrame);
    m_outputFolderEdit = new QLineEdit(m_outputFolderFrame);
    m_outputFolderEdit->setObjectName(QStringLiteral("Text1"));
    m_browseFolderButton = button(m_outputFolderFrame, "PushButton5", QStringLiteral("..."));
    m_saveBesideOption = new QRadioButton(QStringLiteral("Save results in folder of original file"),
                                          m_saveOptionFrame);
    m_saveBesideOption->setObjectName(QStringLiteral("Option2"));

    m_startButton = button(this, "PushButton7", QStringLiteral("Start Converting"));
    m_progressBar = new ProgressBar(this);
    m_progressBar->setObjectName(QStringLiteral("ProgressBar1"));
    m_progressBar->setText(QStringLiteral("Progress Bar"));

    // The tab order: m_listView (0), m_progressBar (1, takes no focus), m_addFilesButton,
    // m_addFolderButton, m_startButton, m_clearListButton, m_loadSamplesButton, m_helpButton,
    // m_saveOptionFrame and m_outputFolderFrame (no focus), m_outputFolderEdit,
    // m_browseFolderButton, m_saveBesideOption, m_saveToFolderOption.
    const QList<QWidget*> order{m_listView,         m_addFilesButton,    m_addFolderButton,
                                m_startButton,      m_clearListButton,   m_loadSamplesButton,
                                m_helpButton,       m_outputFolderEdit,  m_browseFolderButton,
                                m_saveBesideOption, m_saveToFolderOption};
    // Each widget is chained to the next in the list.
    for (qsizetype i = 0; i + 1 < order.size(); ++i)
        setTabOrder(order[i], order[i + 1]);
}

void MainWindow::applyLayout() {
    // What the window has beyond its designed size goes to the list: it grows both ways, the
    // controls below move down, and the rows of controls widen with it.
    const int wider = qMax(0, width() - twips(kClientArea.width));
    const int taller = qMax(0, height() - twips(kClientArea.height));
    auto place = [this](QWidget* w, const Box& b, int dx, int dy, int dw, int dh) {
        w->setGeometry(twips(b.left) + dx, twips(b.top) + dy, twips(b.width) + dw,
                       twips(b.height) + dh);
    };
    // Extra width is split between the two columns: wider 101 gives the left buttons 50 more and
    // shifts the right buttons 50 and widens them 51, so both columns together take all of it.
    const int half = wider / 2;
    place(m_helpButton, kHelpBox, 0, 0, wider, 0);
    place(m_listView, kListBox, 0, 0, wider, taller);
    place(m_addFilesButton, kAddFilesBox, 0, taller, half, 0);
    place(m_addFolderButton, kAddFolderBox, half, taller, wider - half, 0);
    place(m_clearListButton, kClearListBox, 0, taller, half, 0);
    place(m_loadSamplesButton, kLoadSamplesBox, half, taller, wider - half, 0);
    place(m_saveOptionFrame, kSaveOptionBox, 0, taller, wider, 0);
    // The option buttons keep their size; the folder frame and edit widen, and the browse button
    // moves right by the whole extra width.
    place(m_saveToFolderOption, kSaveToFolderBox, 0, 0, 0, 0);
    place(m_outputFolderFrame, kOutputFolderBox, 0, 0, wider, 0);
    place(m_outputFolderEdit, kOutputFolderEditBox, 0, 0, wider, 0);
    place(m_browseFolderButton, kBrowseFolderBox, wider, 0, 0, 0);
    place(m_saveBesideOption, kSaveBesideBox, 0, 0, 0, 0);
    place(m_startButton, kStartBox, 0, taller, wider, 0);
    place(m_progressBar, kProgressBox, 0, taller, wider, 0);
}

void MainWindow::resizeEvent(QResizeEvent* event) {
    applyLayout();
    QWidget::resizeEvent(event);
}

void MainWindow::connectHandlers() {
    // The pointer rule needs the moves over these controls, also without a button held.
    setMouseTracking(true);
    // The option buttons and the list view are not watched; the list view reports its own moves
    // through listMouseMoved.
    const QList<QWidget*> watched{m_clearListButton, m_loadSamplesButton,  m_addFilesButton,
                                  m_helpButton,      m_browseFolderButton, m_addFolderButton,
                                  m_startButton,     m_saveOptionFrame,    m_outputFolderFrame,
                                  m_outputFolderEdit};
    for (QWidget* w : watched) {
        w->setMouseTracking(true);
        // A move over a control is that control's alone, not its frame's as well.
        w->setAttribute(Qt::WA_NoMousePropagation);
        // The filter sees each move first, and without propagation the move does not also reach
        // mouseMoveEvent, which would set the default pointer over a button.
        w->installEventFilter(this);
    }

    using Handler = void (MainWindow::*)();
    const std::pair<QAbstractButton*, Handler> clicks[] = {
        {m_clearListButton, &MainWindow::clearList},
        {m_loadSamplesButton, &MainWindow::loadSamples},
        {m_addFilesButton, &MainWindow::addFiles},
        {m_helpButton, &MainWindow::showHelp},
        {m_browseFolderButton, &MainWindow::browseOutputFolder},
        {m_addFolderButton, &MainWindow::addAllInFolder},
        {m_startButton, &MainWindow::startConverting},
        {m_saveToFolderOption, &MainWindow::saveToFolderClicked},
        {m_saveBesideOption, &MainWindow::saveBesideClicked},
    };
    for (const auto& [button, handler] : clicks)
        connect(button, &QAbstractButton::clicked, this,
                [this, handler] { untrapped([this, handler] { (this->*handler)(); }); });
    // Not untrapped: a failure during an assignment is kept in m_outputFolderFailure for the
    // assigning code, and any other failure gets the error box directly.
    connect(m_outputFolderEdit, &QLineEdit::textChanged, this, [this] {
        try {
            outputFolderChanged();
        } catch (...) {
            if (m_assigningOutputFolder)
                m_outputFolderFailure = std::current_exception();
            else
                reportUnexpected();
        }
    });

    connect(m_listView, &ListView::mouseDown, this,
            [this] { untrapped([this] { listMousePressed(); }); });
    connect(m_listView, &ListView::entryClicked, this,
            [this](int p) { untrapped([this, p] { listItemClicked(p); }); });
    connect(m_listView, &ListView::mouseMoved, this,
            [this](const QPoint& pos) { untrapped([this, pos] { listMouseMoved(pos); }); });
    connect(m_listView, &ListView::mouseUp, this,
            [this] { untrapped([this] { listMouseReleased(); }); });
    connect(m_listView, &ListView::entryDoubleClicked, this,
            [this] { untrapped([this] { listDoubleClicked(); }); });
    connect(m_listView, &ListView::keyDown, this,
            [this](int key) { untrapped([this, key] { listKeyPressed(key); }); });
    connect(m_listView, &ListView::dataDropped, this,
            [this](const QMimeData* data) { untrapped([this, data] { listDropped(data); }); });
}

// It runs inside catch handlers, so any failure while showing the box is swallowed to keep
// noexcept.
void MainWindow::reportUnexpected() noexcept {
    try {
        const RunError e = currentError();
        m_ui.messageBox(this, e.description(), kErrorCaption, MsgButtons::Ok, MsgIcon::Exclamation);
    } catch (...) {
    }
}

void MainWindow::setMousePointer(int value) {
    // Stored first, so showPointerUnlessBusy sees the current pointer; a value not listed gets the
    // arrow.
    m_pointer = value;
    switch (value) {
    case pointer::Default:
        unsetCursor();
        break;
    case pointer::Hourglass:
        setCursor(Qt::WaitCursor);
        break;
    case pointer::Custom:
        setCursor(m_mouseIcon);
        break;
    default:
        setCursor(Qt::ArrowCursor);
        break;
    }
}

// programFile({"a", "b"}) gives the program folder, separator, "a", separator, "b"; an empty list
// gives the folder itself.
QString MainWindow::programFile(std::initializer_list<QString> parts) const {
    QString path = m_platform.programFolder();
    for (const QString& p : parts)
        path += kSeparator + p;
    return path;
}

// The pointer rule: over the window's background, the frames and the folder box the default
// pointer comes back; over a push button the hand shows. Neither touches the hourglass.

void MainWindow::showPointerUnlessBusy(int value) {
    if (m_pointer != pointer::Hourglass)
        setMousePointer(value);
}

void MainWindow::windowMouseMove() {
    showPointerUnlessBusy(pointer::Default);
}

void MainWindow::saveOptionFrameMouseMove() {
    showPointerUnlessBusy(pointer::Default);
}

void MainWindow::outputFolderFrameMouseMove() {
    showPointerUnlessBusy(pointer::Default);
}

void MainWindow::outputFolderMouseMove() {
    showPointerUnlessBusy(pointer::Default);
}

void MainWindow::buttonMouseMove() {
    showPointerUnlessBusy(pointer::Custom);
}

void MainWindow::mouseMoveEvent(QMouseEvent* event) {
    windowMouseMove();
    QWidget::mouseMoveEvent(event);
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseMove) {
        if (watched == m_saveOptionFrame)
            saveOptionFrameMouseMove();
        else if (watched == m_outputFolderFrame)
            outputFolderFrameMouseMove();
        else if (watched == m_outputFolderEdit)
            outputFolderMouseMove();
        else if (qobject_cast<QPushButton*>(watched))
            buttonMouseMove();
    }
    // The base result lets the control still receive the move.
    return QWidget::eventFilter(watched, event);
}

bool MainWindow::saveToFolder() const {
    return m_saveToFolderOption->isChecked();
}

bool MainWindow::saveBeside() const {
    return m_saveBesideOption->isChecked();
}

QString MainWindow::outputFolder() const {
    return m_outputFolderEdit->text();
}

void MainWindow::setProgressValue(int value) {
    m_progressBar->setValue(value);
}

void MainWindow::setProgressText(const QString& text) {
    m_progressBar->setText(text);
}

void MainWindow::entryDone(quint64 key, const FileOutcome& outcome) {
    // The counts add up during the run; the entry's result is looked up by its key, not by its
    // position.
    m_runCounts.add(outcome);
    m_list->setResult(key, entryResultOf(outcome));
}

void MainWindow::runEnded() {
    // "Done." came first, with the bar at rest as ever; the counts stay until the next run.
    m_progressBar->setText(runSummaryText(m_runCounts));
}

// Searches in a circle starting after the selection: with 5 entries and position 3 selected, it
// checks 4, 5, 1, 2, 3; with nothing selected (0) it checks 1 to 5.
void MainWindow::showNextFailed() {
    const int n = m_list->count();
    const int from = m_listView->selectedPosition();
    // An empty list runs no pass, so the modulo never divides by zero.
    for (int i = 1; i <= n; ++i) {
        const int p = (from + i - 1) % n + 1;
        if (m_list->result(p).failed()) {
            m_listView->selectPosition(p);
            m_listView->ensurePositionVisible(p);
            m_listView->showResultDetails(p);
            return;
        }
    }
}

void MainWindow::closeEvent(QCloseEvent* event) {
    unload();
    event->accept();
}

void MainWindow::unload() {
    // Everything is stored the moment it changes, so there is nothing to save and nothing to
    // ask. Files in progress are ended here: their engines are killed, and a save that did
    // not complete leaves nothing behind.
    m_unloaded = true;
    m_workers->stop();
    // Leaves the event loop with exit code 0.
    QCoreApplication::exit(0);
}

} // namespace orv
