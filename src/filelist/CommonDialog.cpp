#include "filelist/CommonDialog.h"

#include "base/Interaction.h"
#include "base/RunError.h"
#include "folders/PathHelpers.h"

namespace orv {

namespace {

QString folderOf(const QString& path) {
    const qsizetype p = path.lastIndexOf(kSeparator);
    if (p < 0)
        return QString();
    return p == 0 ? QString(kSeparator) : path.left(p);
}

bool isBelow(const QString& path, const QString& folder) {
    return folder == QString(kSeparator) ? path.startsWith(kSeparator)
                                         : path.startsWith(folder + kSeparator);
}

} // namespace

QString qtNameFilter(const QString& filter) {
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList out;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        const QString description = parts[i];
        const QString patterns = QString(parts[i + 1]).replace(QLatin1Char(';'), QLatin1Char(' '));
        const QString tail = QLatin1Char('(') + patterns + QLatin1Char(')');
        // Qt reads the patterns from the last parentheses; a description that already shows
        // them is kept as it is.
        out.append(description.endsWith(tail) ? description
                                              : description + QLatin1Char(' ') + tail);
    }
    return out.join(QLatin1String(";;"));
}

QString openResultText(const QStringList& files) {
    if (files.isEmpty())
        return QString();
    if (files.size() == 1)
        return files.first();
    // The dialog shows one folder, so the files share it; should they not, the names are
    // given relative to the folder they have in common.
    QString folder = folderOf(files.first());
    for (const QString& f : files)
        while (!folder.isEmpty() && !isBelow(f, folder))
            folder = folder == QString(kSeparator) ? QString() : folderOf(folder);
    const qsizetype cut = folder.isEmpty()                ? 0
                          : folder == QString(kSeparator) ? 1
                                                          : folder.size() + 1;
    QString text = folder;
    for (const QString& f : files)
        text += QChar(u'\0') + f.mid(cut);
    return text;
}

void CommonDialog::showOpen() {
    QStringList files = m_ui.openFiles(m_owner, dialogTitle, qtNameFilter(filter));
    if (!(flags & cdl::OFNAllowMultiselect) && files.size() > 1)
        files = files.mid(0, 1);
    const QString text = openResultText(files);
    if (text.size() > maxFileSize)
        throw RunError(
            err::DialogBufferTooSmall,
            QStringLiteral("The chosen file names do not fit into %1 characters").arg(maxFileSize));
    fileName = text;
}

} // namespace orv
