#pragma once

#include <QString>
#include <QStringList>

class QWidget;

namespace orv {

class Interaction;

// flags of the open-file dialog, with the Windows values they are stored under.
namespace cdl {
inline constexpr int OFNReadOnly = 0x1;
inline constexpr int OFNAllowMultiselect = 0x200;
inline constexpr int OFNExplorer = 0x80000;
inline constexpr int OFNLongNames = 0x200000;
} // namespace cdl

// The open-file dialog as the add-files command drives it: set the properties, showOpen, read
// fileName. The choice comes back as one text: the full path of a single file, or the folder
// followed by each name, separated by NUL characters. A choice whose text exceeds maxFileSize
// characters raises error 20476; a cancel leaves fileName empty.
class CommonDialog {
public:
    CommonDialog(Interaction& ui, QWidget* owner) : m_ui(ui), m_owner(owner) {}

    QString fileName;
    int flags = 0;
    QString dialogTitle;
    QString filter; // "description|pattern|description|pattern..."
    int maxFileSize = 30000;

    void showOpen();

private:
    Interaction& m_ui;
    QWidget* m_owner;
};

// "PowerPoint Files (*.pptx)|*.pptx" in the form Qt's dialogs take: "PowerPoint Files (*.pptx)".
QString qtNameFilter(const QString& filter);

// The dialog's result text for the chosen paths ("" for none).
QString openResultText(const QStringList& files);

} // namespace orv
