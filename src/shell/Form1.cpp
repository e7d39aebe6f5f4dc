/*
 * Builds the main window: it creates the controls, places them from twip boxes scaled to the
 * screen's logical resolution, and wires each control signal to a named handler through an error
 * trap that shows unexpected failures in a message box. The constructor then creates the
 * conversion workers and the batch run, which reads the output options and reports progress and
 * per-file results back through this window's OutputOptions and BatchView overrides. Mouse moves
 * over the window and the watched controls drive the pointer rule, which never replaces the
 * hourglass. Closing the window marks it unloaded, stops the workers and ends the event loop.
 */
#include "shell/Form1.h"

#include "convert/EngineCount.h"
#include "convert/OutcomeText.h"
#include "filelist/FileList.h"
#include "filelist/ListView.h"
#include "folders/PathHelpers.h"
#include "shell/AppInfo.h"
#include "shell/ErrorReport.h"
#include "shell/Interaction.h"
#include "shell/Platform.h"
#include "shell/ProgressBar.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGroupBox>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>

namespace orv {

namespace {

// The layout in twips: left, top, width, height.
struct Box {
    int left, top, width, height;
};

// Coordinates are in twips; at 96 dpi the client area of 8040 x 7230 becomes 536 x 482 pixels.
constexpr Box kClientArea{0, 0, 8040, 7230};
constexpr Box kPushButton4{120, 120, 7800, 405};
constexpr Box kListView1{120, 630, 7800, 2535};
constexpr Box kPushButton3{120, 3250, 3840, 405};
constexpr Box kPushButton6{4080, 3250, 3840, 405};
constexpr Box kPushButton1{120, 3760, 3840, 405};
constexpr Box kPushButton2{4080, 3760, 3840, 405};
constexpr Box kFrame5{120, 4230, 7800, 1815};
// Boxes marked "in" a parent are relative to that parent, as setGeometry places a child within its
// parent: Option1 lands 240 twips right of Frame5's left edge.
constexpr Box kOption1{240, 300, 3615, 255};     // in Frame5
constexpr Box kFrame1{480, 510, 6840, 810};      // in Frame5
constexpr Box kText1{240, 300, 5670, 345};       // in Frame1
constexpr Box kPushButton5{6000, 300, 600, 345}; // in Frame1
constexpr Box kOption2{240, 1410, 3615, 255};    // in Frame5
constexpr Box kPushButton7{120, 6180, 7800, 405};
constexpr Box kProgressBar1{120, 6700, 7800, 405};

QFont arialBold(qreal points) {
    QFont f(QStringLiteral("Arial"));
    f.setPointSizeF(points);
    f.setBold(true);
    return f;
}

} // namespace

Form1::Form1(const Services& services, QWidget* parent)
    : QWidget(parent), m_ui(services.ui), m_automation(services.automation),
      m_platform(services.platform), CommonDialog1(services.ui, this) {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(kDisplayName);
    // A zero or negative logical DPI falls back to 96, so twips() never scales by zero.
    m_dpi = logicalDpiY() > 0 ? logicalDpiY() : 96;
    createControls();
    applyLayout();
    connectHandlers();
    // The order matters: m_list exists only after createControls, and BatchRun receives both
    // *m_list and the workers created here. A non-positive services.engines falls back to
    // engineCount().
    m_workers = std::make_unique<ConversionWorkers>(
        services.makeAutomation, m_automation,
        services.engines > 0 ? services.engines : engineCount(), m_ui, this);
    m_batch = std::make_unique<BatchRun>(m_automation, m_ui, this, *m_list, *this, *this,
                                         m_workers.get());
}

Form1::~Form1() = default;

// Rounds to the nearest pixel: a 405-twip button height at 96 dpi is 405 * 96 / 1440 = 27 pixels.
int Form1::twips(int value) const {
    return qRound(value * m_dpi / 1440.0);
}

void Form1::createControls() {
    setFont(arialBold(9));

    auto button = [this](QWidget* parent, const char* name, const QString& caption) {
        auto* b = new QPushButton(caption, parent);
        b->setObjectName(QLatin1String(name));
        b->setFont(arialBold(11.25));
        b->setAutoDefault(false);
        return b;
    };

    PushButton4 = button(this, "PushButton4", QStringLiteral("Help"));

    m_list = new FileList(this);
    ListView1 = new ListView(this);
    ListView1->setObjectName(QStringLiteral("ListView1"));
    ListView1->setFileList(m_list);
    ListView1->setToolTip(QStringLiteral("Drag and drop files here. Double-click item to remove "
                                         "it. Move | line to right and out of window to reveal "
                                         "full names."));

    PushButton3 = button(this, "PushButton3", QStringLiteral("Add PPTX File(s)"));
    PushButton6 = button(this, "PushButton6", QStringLiteral("Add All PPTX File(s) In Folder"));
    PushButton1 = button(this, "PushButton1", QStringLiteral("Clear List"));
    PushButton2 = button(this, "PushButton2", QStringLiteral("Load Sample/Example Files"));

    Frame5 = new QGroupBox(QStringLiteral("Save Option"), this);
    Frame5->setObjectName(QStringLiteral("Frame5"));
    // Option1 and Option2 share the parent Frame5, so Qt keeps them mutually exclusive; Option1
    // starts checked.
    Option1 = new QRadioButton(QStringLiteral("Save results to this folder:"), Frame5);
    Option1->setObjectName(QStringLiteral("Option1"));
    Option1->setChecked(true);
    Frame1 = new QFrame(Frame5);
    Frame1->setObjectName(QStringLiteral("Frame1"));
    Frame1->setFrameShape(QFrame::NoFrame);
    Text1 = new QLineEdit(Frame1);
    Text1->setObjectName(QStringLiteral("Text1"));
    PushButton5 = button(Frame1, "PushButton5", QStringLiteral("..."));
    Option2 = new QRadioButton(QStringLiteral("Save results in folder of original file"), Frame5);
    Option2->setObjectName(QStringLiteral("Option2"));

    PushButton7 = button(this, "PushButton7", QStringLiteral("Start Converting"));
    ProgressBar1 = new ProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setText(QStringLiteral("Progress Bar"));

    // The tab order: ListView1 (0), ProgressBar1 (1, takes no focus), PushButton3,
    // PushButton6, PushButton7, PushButton1, PushButton2, PushButton4, Frame5 and Frame1 (no
    // focus), Text1, PushButton5, Option2, Option1.
    const QList<QWidget*> order{ListView1,   PushButton3, PushButton6, PushButton7,
                                PushButton1, PushButton2, PushButton4, Text1,
                                PushButton5, Option2,     Option1};
    // Chains neighbours pairwise: eleven widgets take ten setTabOrder calls.
    for (qsizetype i = 0; i + 1 < order.size(); ++i)
        setTabOrder(order[i], order[i + 1]);
}

void Form1::applyLayout() {
    auto place = [this](QWidget* w, const Box& b) {
        w->setGeometry(twips(b.left), twips(b.top), twips(b.width), twips(b.height));
    };
    // A fixed size keeps the twip layout valid; the window cannot be resized.
    setFixedSize(twips(kClientArea.width), twips(kClientArea.height));
    place(PushButton4, kPushButton4);
    place(ListView1, kListView1);
    place(PushButton3, kPushButton3);
    place(PushButton6, kPushButton6);
    place(PushButton1, kPushButton1);
    place(PushButton2, kPushButton2);
    place(Frame5, kFrame5);
    place(Option1, kOption1);
    place(Frame1, kFrame1);
    place(Text1, kText1);
    place(PushButton5, kPushButton5);
    place(Option2, kOption2);
    place(PushButton7, kPushButton7);
    place(ProgressBar1, kProgressBar1);
}

void Form1::connectHandlers() {
    // The pointer rule needs the moves over these controls, also without a button held.
    setMouseTracking(true);
    const QList<QWidget*> watched{PushButton1, PushButton2, PushButton3, PushButton4, PushButton5,
                                  PushButton6, PushButton7, Frame5,      Frame1,      Text1};
    for (QWidget* w : watched) {
        w->setMouseTracking(true);
        // A move over a control is that control's alone, not its frame's as well.
        w->setAttribute(Qt::WA_NoMousePropagation);
        // The filter routes the moves over these controls to their MouseMove handlers without
        // consuming them.
        w->installEventFilter(this);
    }

    using Handler = void (Form1::*)();
    const std::pair<QAbstractButton*, Handler> clicks[] = {
        {PushButton1, &Form1::PushButton1_Click}, {PushButton2, &Form1::PushButton2_Click},
        {PushButton3, &Form1::PushButton3_Click}, {PushButton4, &Form1::PushButton4_Click},
        {PushButton5, &Form1::PushButton5_Click}, {PushButton6, &Form1::PushButton6_Click},
        {PushButton7, &Form1::PushButton7_Click}, {Option1, &Form1::Option1_Click},
        {Option2, &Form1::Option2_Click},
    };
    // Each click runs its handler through untrapped, so a failure becomes a message box instead of
    // leaving the slot.
    for (const auto& [button, handler] : clicks)
        connect(button, &QAbstractButton::clicked, this,
                [this, handler] { untrapped([this, handler] { (this->*handler)(); }); });
    // While the program itself assigns Text1 (m_assigningText1), a failure of the change handler
    // is kept in m_text1Failure instead of being shown; any other failure is reported at once.
    connect(Text1, &QLineEdit::textChanged, this, [this] {
        try {
            Text1_Change();
        } catch (...) {
            if (m_assigningText1)
                m_text1Failure = std::current_exception();
            else
                reportUnexpected();
        }
    });

    // The list view carries its events through its own signals, so it is not among the filtered
    // controls above.
    connect(ListView1, &ListView::MouseDown, this,
            [this] { untrapped([this] { ListView1_MouseDown(); }); });
    connect(ListView1, &ListView::ItemClick, this,
            [this](int p) { untrapped([this, p] { ListView1_ItemClick(p); }); });
    connect(ListView1, &ListView::MouseMove, this,
            [this](const QPoint& pos) { untrapped([this, pos] { ListView1_MouseMove(pos); }); });
    connect(ListView1, &ListView::MouseUp, this,
            [this] { untrapped([this] { ListView1_MouseUp(); }); });
    connect(ListView1, &ListView::DblClick, this,
            [this] { untrapped([this] { ListView1_DblClick(); }); });
    connect(ListView1, &ListView::KeyDown, this,
            [this](int key) { untrapped([this, key] { ListView1_KeyDown(key); }); });
    connect(ListView1, &ListView::OLEDragDrop, this, [this](const QMimeData* data) {
        untrapped([this, data] { ListView1_OLEDragDrop(data); });
    });
}

// Runs inside a catch block, where currentError can reach the current exception. A failure while
// building or showing the box is swallowed, so the noexcept promise holds.
void Form1::reportUnexpected() noexcept {
    try {
        const RunError e = currentError();
        m_ui.messageBox(this, e.description(), kErrorCaption, MsgButtons::Ok, MsgIcon::Exclamation);
    } catch (...) {
    }
}

void Form1::setMousePointer(int value) {
    // m_pointer is stored first, so showPointerUnlessBusy sees the new value at once.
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
    // Any value not listed, 1 among them, shows the arrow.
    default:
        setCursor(Qt::ArrowCursor);
        break;
    }
}

// Each part adds one separator: {"a", "b.txt"} gives the program folder followed by "/a/b.txt" on
// POSIX; an empty list gives the program folder itself.
QString Form1::programFile(std::initializer_list<QString> parts) const {
    QString path = m_platform.programFolder();
    for (const QString& p : parts)
        path += kSeparator + p;
    return path;
}

// The pointer rule: over the window's background, the frames and the folder box the default
// pointer comes back; over a push button the hand shows. Neither touches the hourglass.

void Form1::showPointerUnlessBusy(int value) {
    // While the hourglass shows, moves leave it in place; only an explicit setMousePointer call
    // ends it.
    if (m_pointer != pointer::Hourglass)
        setMousePointer(value);
}

void Form1::Form_MouseMove() {
    showPointerUnlessBusy(pointer::Default);
}

void Form1::Frame5_MouseMove() {
    showPointerUnlessBusy(pointer::Default);
}

void Form1::Frame1_MouseMove() {
    showPointerUnlessBusy(pointer::Default);
}

void Form1::Text1_MouseMove() {
    showPointerUnlessBusy(pointer::Default);
}

void Form1::PushButton_MouseMove() {
    showPointerUnlessBusy(pointer::Custom);
}

void Form1::mouseMoveEvent(QMouseEvent* event) {
    // With mouse tracking on, this runs on every move over the bare window, whether a button is
    // held or not.
    Form_MouseMove();
    QWidget::mouseMoveEvent(event);
}

bool Form1::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseMove) {
        // Frame5 and Frame1 are not push buttons, so among the watched controls the qobject_cast
        // branch catches only PushButton1 to PushButton7.
        if (watched == Frame5)
            Frame5_MouseMove();
        else if (watched == Frame1)
            Frame1_MouseMove();
        else if (watched == Text1)
            Text1_MouseMove();
        else if (qobject_cast<QPushButton*>(watched))
            PushButton_MouseMove();
    }
    // The base filter returns false, so the control still receives the move.
    return QWidget::eventFilter(watched, event);
}

// Read live from the controls each time the batch run asks.
bool Form1::option1() const {
    return Option1->isChecked();
}

bool Form1::option2() const {
    return Option2->isChecked();
}

QString Form1::text1() const {
    return Text1->text();
}

void Form1::setProgressValue(int value) {
    ProgressBar1->setValue(value);
}

void Form1::setProgressText(const QString& text) {
    ProgressBar1->setText(text);
}

void Form1::entryDone(quint64 key, const FileOutcome& outcome) {
    m_list->setResult(key, entryResultOf(outcome));
}

void Form1::closeEvent(QCloseEvent* event) {
    // Form_Unload runs before the close is accepted, so the workers stop while the window still
    // exists.
    Form_Unload();
    event->accept();
}

void Form1::Form_Unload() {
    // Everything is stored the moment it changes, so there is nothing to save and nothing to
    // ask. Files in progress are ended here: their engines are killed, and a save that did
    // not complete leaves nothing behind.
    m_unloaded = true;
    // m_unloaded is set before the workers stop, so stopRequested() already reports true to the
    // batch run.
    m_workers->stop();
    // exit(0) tells the event loop to return 0 once control goes back to it.
    QCoreApplication::exit(0);
}

} // namespace orv
