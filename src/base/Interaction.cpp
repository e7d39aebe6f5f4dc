/*
 * Implements Interaction with Qt's standard dialogs. Every prompt and message passes through
 * displayText, so "\r" separators become line breaks. Chosen files and folders come back with
 * native separators, and both file dialogs use Qt's own widget dialog rather than the platform
 * one.
 */
#include "base/Interaction.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QMessageBox>

namespace orv {

// "\r\n" must be replaced before lone "\r"; in the other order "a\r\nb" would become "a\n\nb" with
// an extra empty line.
QString displayText(const QString& text) {
    QString out = text;
    out.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    out.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return out;
}

MsgAnswer QtInteraction::messageBox(QWidget* owner, const QString& text, const QString& caption,
                                    MsgButtons buttons, MsgIcon icon) {
    QMessageBox box(owner);
    box.setWindowTitle(caption);
    // File names are shown as they are, never interpreted as markup.
    box.setTextFormat(Qt::PlainText);
    box.setText(displayText(text));
    box.setIcon(icon == MsgIcon::Exclamation ? QMessageBox::Warning : QMessageBox::NoIcon);
    // Yes is the default button, so Enter confirms; any result other than Yes counts as No.
    if (buttons == MsgButtons::YesNo) {
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box.setDefaultButton(QMessageBox::Yes);
        return box.exec() == QMessageBox::Yes ? MsgAnswer::Yes : MsgAnswer::No;
    }
    // Every other button set shows only OK, and the answer is Ok whatever the box returned.
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
    return MsgAnswer::Ok;
}

QString QtInteraction::inputBox(QWidget* owner, const QString& prompt, const QString& caption,
                                const QString& defaultText) {
    bool ok = false;
    const QString answer = QInputDialog::getText(owner, caption, displayText(prompt),
                                                 QLineEdit::Normal, defaultText, &ok);
    // A cancelled dialog gives a null string, so a caller cannot tell Cancel from OK on an empty
    // field.
    return ok ? answer : QString();
}

QStringList QtInteraction::openFiles(QWidget* owner, const QString& title, const QString& filter) {
    // Qt's own dialog matches name filters regardless of letter case, as the Windows one does.
    QStringList files = QFileDialog::getOpenFileNames(owner, title, QString(), filter, nullptr,
                                                      QFileDialog::DontUseNativeDialog);
    for (QString& f : files)
        f = QDir::toNativeSeparators(f);
    return files;
}

QString QtInteraction::chooseFolder(QWidget* owner, const QString& title,
                                    const QString& startFolder) {
    // A start folder that is not an existing directory is dropped, so the dialog opens at its
    // default place.
    const QString start = QFileInfo(startFolder).isDir() ? startFolder : QString();
    const QString dir = QFileDialog::getExistingDirectory(
        owner, title, start, QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
    return QDir::toNativeSeparators(dir);
}

bool QtInteraction::openUrl(const QUrl& url) {
    return QDesktopServices::openUrl(url);
}

} // namespace orv
