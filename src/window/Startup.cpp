/*
 * Start-up helpers for the window program: the default output folder from the platform's Desktop
 * location, a title shortened word by word, a one-in-a-hundred home-page visit, and the icon
 * painted in code. The engine check comes in two calls. powerPointUnavailableText creates and
 * drops the automation object and returns only text. CheckPowerPointInstalled then turns that text
 * into a box and an answer, which is true only when the text is empty.
 */
#include "window/Startup.h"

#include "base/AppInfo.h"
#include "base/Interaction.h"
#include "base/RunError.h"
#include "convert/Automation.h"
#include "folders/PathHelpers.h"
#include "window/Platform.h"

#include <QFile>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QUrl>
#include <sys/stat.h>

namespace orv {

QString GetDesktopFolder(const ShellPlatform& platform) {
    const QString desktop = platform.desktopLocation();
    // An empty location raises an invalid-call error instead of being returned.
    if (desktop.isEmpty())
        throw RunError(err::InvalidCall,
                       QStringLiteral("Invalid procedure call or argument: the Desktop folder "
                                      "cannot be determined"));
    return desktop + kSeparator;
}

QString appTitleFor(const QString& displayName) {
    QString title = displayName;
    // The size test comes after the cut, so a name with a space always loses at least its last
    // word: "Alpha Beta Gamma" becomes "Alpha Beta", which is under 40, so the loop stops.
    do {
        const qsizetype space = title.lastIndexOf(QLatin1Char(' '));
        if (space < 0)
            break; // nothing left to cut
        title.truncate(space);
    } while (title.size() > 40);
    return title;
}

void SetAppTitle() {
    setAppTitle(appTitleFor(kDisplayName));
}

void MaybeOpenHomePage(ShellPlatform& platform, Interaction& ui) {
    // For a draw of 0.065, 6.5 truncates to 6 and adding 1 gives 7, the one value that opens the
    // page.
    const int n = static_cast<int>(platform.randomUnit() * 100) + 1;
    if (n == 7)
        ui.openUrl(QUrl(kHomePage));
}

QString cannotStartText(const QString& reason) {
    return QStringLiteral("LibreOffice Impress is installed on this computer but cannot be "
                          "started:\r\n\r\n%1")
        .arg(reason);
}

QString powerPointUnavailableText(Automation& automation) {
    std::shared_ptr<ApplicationObject> app;
    QString text = kNotInstalledText;
    // Each failure leaves app empty and picks the text. A missing application keeps the
    // not-installed text, a run error gives its own description, and anything else gives a generic
    // reason. A null object returned without an exception also yields the not-installed text.
    try {
        app = automation.CreateObject(kPowerPointProgId);
    } catch (const ApplicationMissing&) {
        app.reset();
    } catch (const RunError& e) {
        app.reset();
        text = cannotStartText(e.description());
    } catch (...) {
        app.reset();
        text = cannotStartText(QStringLiteral("an unexpected failure"));
    }
    // Released at once, without any further call.
    return app ? QString() : text;
}

bool CheckPowerPointInstalled(Interaction& ui, const QString& unavailable, QWidget* owner) {
    if (unavailable.isEmpty())
        return true;
    // A failure while showing the box is ignored; the answer is false either way.
    try {
        msgBox(ui, owner, unavailable, MsgButtons::Ok);
    } catch (...) {
    }
    return false;
}

QImage programIconImage(int size) {
    QImage img(size, size, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // All shapes below use a 48-unit grid scaled by size/48, so at 16 pixels the 46-unit tile
    // spans about 15.3 pixels.
    p.scale(size / 48.0, size / 48.0);
    // A rounded tile, a slide, and an arrow pointing to an older, smaller slide.
    QLinearGradient tile(0, 0, 0, 48);
    tile.setColorAt(0, QColor(0x2f, 0x6f, 0xc0));
    tile.setColorAt(1, QColor(0x1b, 0x47, 0x85));
    p.setPen(Qt::NoPen);
    p.setBrush(tile);
    p.drawRoundedRect(QRectF(1, 1, 46, 46), 9, 9);
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(7, 9, 22, 16), 2, 2);
    p.setBrush(QColor(0xf2, 0x9b, 0x38));
    p.drawRect(QRectF(10, 12, 16, 3));
    p.setBrush(QColor(0xdc, 0xe6, 0xf4));
    p.drawRoundedRect(QRectF(25, 27, 16, 12), 2, 2);
    QPainterPath arrow;
    arrow.moveTo(15, 28);
    arrow.lineTo(15, 34);
    arrow.lineTo(19, 34);
    arrow.lineTo(19, 31);
    arrow.lineTo(24, 35.5);
    arrow.lineTo(19, 40);
    arrow.lineTo(19, 37);
    arrow.lineTo(12, 37);
    arrow.lineTo(12, 28);
    arrow.closeSubpath();
    p.setBrush(QColor(0xf2, 0x9b, 0x38));
    p.drawPath(arrow);
    return img;
}

QIcon programIcon() {
    QIcon icon;
    for (int size : {16, 24, 32, 48})
        icon.addPixmap(QPixmap::fromImage(programIconImage(size)));
    return icon;
}

} // namespace orv
