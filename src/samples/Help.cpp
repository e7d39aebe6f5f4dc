#include "samples/Help.h"

#include "shell/AppInfo.h"

namespace orv {

QString helpMessage() {
    return QStringLiteral(
               "You must have PowerPoint installed. Also you must be able to open PPTX files "
               "with PowerPoint in order for this software to convert your PPTX files to PPT. "
               "You may need to download 'Microsoft Office Compatibility Pack for Word, Excel, "
               "and PowerPoint File Formats' to do this if you have earlier version of "
               "PowerPoint. Please do a Google search for:") +
           QLatin1String("\r\r") + QLatin1String("FileFormatConverters.exe") +
           QLatin1String("\r\r") + QLatin1String("Questions? Please contact Team Velmora at ") +
           kContactPage;
}

} // namespace orv
