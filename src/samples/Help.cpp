#include "samples/Help.h"

#include "base/AppInfo.h"

namespace orv {

QString helpMessage() {
    // The same three pieces as ever (what is needed, where to look further, whom to ask), about
    // the engine this build drives.
    return QStringLiteral(
               "You must have LibreOffice Impress installed (the Debian package "
               "libreoffice-impress-nogui or libreoffice-impress). This software opens each PPTX "
               "file with LibreOffice Impress, in the background with a profile of its own, and "
               "saves it as PPT, so a PPTX file must open in LibreOffice Impress to be converted. "
               "Your own LibreOffice and its settings are not touched. To convert without this "
               "window, run:") +
           QLatin1String("\r\r") + QLatin1String("orvalis-convert --help") + QLatin1String("\r\r") +
           QLatin1String("Questions? Please contact Team Velmora at ") + kContactPage;
}

} // namespace orv
