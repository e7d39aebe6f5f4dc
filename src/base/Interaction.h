#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

class QWidget;

namespace orv {

enum class MsgButtons { Ok, YesNo };
enum class MsgIcon { None, Exclamation };
enum class MsgAnswer { Ok, Yes, No };

// Every modal interaction with the person at the desktop goes through here, so that tests can
// answer in advance and see what was shown. Texts are passed exactly as the program builds them
// ("\r" included); only the real dialogs turn them into line breaks.
class Interaction {
public:
    virtual ~Interaction() = default;

    virtual MsgAnswer messageBox(QWidget* owner, const QString& text, const QString& caption,
                                 MsgButtons buttons, MsgIcon icon) = 0;

    // The typed text on OK; "" on Cancel.
    virtual QString inputBox(QWidget* owner, const QString& prompt, const QString& caption,
                             const QString& defaultText) = 0;

    // Full paths of the chosen files, in the dialog's order; empty on cancel.
    virtual QStringList openFiles(QWidget* owner, const QString& title, const QString& filter) = 0;

    // The confirmed folder as the dialog returns it; "" on cancel. `startFolder` is preselected
    // when it exists.
    virtual QString chooseFolder(QWidget* owner, const QString& title,
                                 const QString& startFolder) = 0;

    // Opens a web address or a local folder with the desktop's default handler.
    virtual bool openUrl(const QUrl& url) = 0;
};

// The real dialogs.
class QtInteraction final : public Interaction {
public:
    MsgAnswer messageBox(QWidget* owner, const QString& text, const QString& caption,
                         MsgButtons buttons, MsgIcon icon) override;
    QString inputBox(QWidget* owner, const QString& prompt, const QString& caption,
                     const QString& defaultText) override;
    QStringList openFiles(QWidget* owner, const QString& title, const QString& filter) override;
    QString chooseFolder(QWidget* owner, const QString& title, const QString& startFolder) override;
    bool openUrl(const QUrl& url) override;
};

// "\r\n" and lone "\r" become line breaks for display.
QString displayText(const QString& text);

} // namespace orv
