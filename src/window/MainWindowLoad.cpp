// The start-up of the main window.

#include "base/AppInfo.h"
#include "base/ErrorReport.h"
#include "base/RunError.h"
#include "base/SettingKeys.h"
#include "base/Settings.h"
#include "convert/Automation.h"
#include "filelist/FileList.h"
#include "filelist/ListView.h"
#include "folders/FileAttributes.h"
#include "folders/PathHelpers.h"
#include "samples/Samples.h"
#include "window/IconFile.h"
#include "window/MainWindow.h"
#include "window/Platform.h"
#include "window/Startup.h"

#include <QCheckBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QPixmap>
#include <QRadioButton>

namespace orv {

bool MainWindow::load() {
    ErrorTrap trap(m_ui, this,
                   locationText(QStringLiteral("Quarnet"), QStringLiteral("Form1"),
                                QStringLiteral("Form_Load")));

    trap.step(100, [&] { applySkin(); });
    if (trap.test(102,
                  [&] { return FileExistsByDate(programFile({QStringLiteral("HAND-M.CUR")})); }))
        trap.step(104, [&] { loadHandCursor(); });
    trap.step(106, [&] { MaybeOpenHomePage(m_platform, m_ui); });
    if (trap.test(106, [&] { return readSetting(settingKey::kSampleRecord, QString()).isEmpty(); }))
        trap.step(106, [&] { SaveSampleSnapshot(m_platform.programFolder()); });
    if (trap.test(124, [&] { return readSetting(settingKey::kSampleRecord, QString()).isEmpty(); }))
        trap.step(124, [&] { SaveSampleSnapshot(m_platform.programFolder()); });
    trap.step(126, [&] { setWindowTitle(kDisplayName); });
    trap.step(126, [&] { setWindowIcon(programIcon()); });
    trap.step(126, [&] { SetAppTitle(); });
    trap.step(128, [&] { m_list->addColumn(QStringLiteral("PowerPoint File(s)")); });
    trap.step(130, [&] { m_listView->setColumnWidth(0, twips(7000)); });
    // The default is worked out before the store is read: without a Desktop folder the step
    // fails and the stored folder is not applied either.
    trap.step(132, [&] {
        assignOutputFolder(readSetting(settingKey::kOutputFolder, GetDesktopFolder(m_platform)));
    });
    trap.step(134, [&] {
        assignOption(m_saveToFolderOption,
                     ToBoolean(readSetting(settingKey::kSaveToFolder, QStringLiteral("1"))));
    });
    trap.step(136, [&] {
        assignOption(m_saveBesideOption,
                     ToBoolean(readSetting(settingKey::kSaveBeside, QStringLiteral("0"))));
    });
    if (trap.test(138, [&] { return m_saveToFolderOption->isChecked(); }))
        trap.step(140, [&] { m_outputFolderFrame->setEnabled(true); });
    else
        trap.step(142, [&] { m_outputFolderFrame->setEnabled(false); });
    bool goOn = true;
    // Whether the engine is installed is a look at its files; whether it starts is found out
    // while the window shows (checkEngineStarts).
    trap.step(144, [&] {
        goOn = CheckPowerPointInstalled(
            m_ui, m_automation.isInstalled() ? QString() : kNotInstalledText, this);
    });
    return goOn;
}

void MainWindow::checkEngineStarts() {
    // The first converting thread's component is checked: the engine it starts serves the first
    // file, which waits behind the check on that thread.
    m_workers->onFirstLater([this](Automation& automation) {
        const QString unavailable = powerPointUnavailableText(automation);
        return [this, unavailable] {
            if (m_unloaded || CheckPowerPointInstalled(m_ui, unavailable, this))
                return;
            hide();
            unload();
        };
    });
}

void MainWindow::applySkin() {
    const QString skin = programFile({QStringLiteral("x"), QStringLiteral("o.cjs")});
    if (Dir(skin, attr::Normal).isEmpty())
        return;

    // The button face behind the window and the plain containers, as the skin expects.
    const QColor face = palette().color(QPalette::Button);
    auto paint = [&face](QWidget* w) {
        QPalette p = w->palette();
        p.setColor(QPalette::Window, face);
        w->setPalette(p);
        w->setAutoFillBackground(true);
    };
    paint(this);
    for (QWidget* w : findChildren<QWidget*>()) {
        const bool plainFrame = w->metaObject() == &QFrame::staticMetaObject;
        if (qobject_cast<QRadioButton*>(w) || qobject_cast<QCheckBox*>(w) ||
            qobject_cast<QGroupBox*>(w) || qobject_cast<QLabel*>(w) || plainFrame)
            paint(w);
    }

    QFile file(skin);
    if (!file.open(QIODevice::ReadOnly))
        throw RunError(err::PathFileAccess,
                       QStringLiteral("Cannot read the skin %1: %2").arg(skin, file.errorString()));
    setStyleSheet(QString::fromUtf8(file.readAll()));
}

void MainWindow::loadHandCursor() {
    const IconImage hand = loadIconFile(programFile({QStringLiteral("HAND-M.CUR")}));
    const QPoint hot(qBound(0, hand.hotspot.x(), hand.image.width() - 1),
                     qBound(0, hand.hotspot.y(), hand.image.height() - 1));
    m_mouseIcon = QCursor(QPixmap::fromImage(hand.image), hot.x(), hot.y());
    if (m_pointer == pointer::Custom)
        setMousePointer(pointer::Custom);
}

} // namespace orv
