#pragma once

#include "base/Interaction.h"

#include <QList>
#include <QQueue>
#include <functional>

namespace orv::test {

// What a dialog showed, one record per call.
struct Shown {
    enum class Kind { Message, Input, OpenFiles, ChooseFolder, OpenUrl };
    Kind kind = Kind::Message;
    QString text;    // message text or input prompt
    QString caption; // message or input caption, dialog title
    MsgButtons buttons = MsgButtons::Ok;
    MsgIcon icon = MsgIcon::None;
    QString defaultText; // input box default, filter of the open-file dialog, folder start
    QUrl url;
};

// Answers dialogs from queues and records everything shown. An empty queue answers as a
// cancel: OK for an OK box, No for a question, "" for input and folders, no files.
class ScriptedInteraction final : public Interaction {
public:
    QQueue<MsgAnswer> answers;
    QQueue<QString> inputs;
    QQueue<QStringList> files;
    QQueue<QString> folders;
    bool openUrlResult = true;
    QList<Shown> shown;

    // Runs inside every call, after it is recorded: a test's look at the program while a
    // modal dialog would be up.
    std::function<void(const Shown&)> onShow;

    MsgAnswer messageBox(QWidget* owner, const QString& text, const QString& caption,
                         MsgButtons buttons, MsgIcon icon) override;
    QString inputBox(QWidget* owner, const QString& prompt, const QString& caption,
                     const QString& defaultText) override;
    QStringList openFiles(QWidget* owner, const QString& title, const QString& filter) override;
    QString chooseFolder(QWidget* owner, const QString& title, const QString& startFolder) override;
    bool openUrl(const QUrl& url) override;

    // Texts of the message boxes shown, in order.
    QStringList messages() const;
    QList<Shown> ofKind(Shown::Kind kind) const;
    void clear() { shown.clear(); }

private:
    void record(const Shown& s);
};

} // namespace orv::test
