/*
 * Implements the scripted dialog double. Each dialog method fills a Shown record with what the
 * dialog would display and passes it to record, which appends it to shown and then calls onShow.
 * The method then answers from its own queue, or openUrl from openUrlResult. Each queue is
 * consumed front first, one entry per call, so tests enqueue answers in the order the dialogs will
 * appear. messages and ofKind only filter the recorded history for assertions.
 */
#include "support/ScriptedInteraction.h"

namespace orv::test {

void ScriptedInteraction::record(const Shown& s) {
    shown.append(s);
    // onShow runs after the append, so a hook that looks at shown already finds this dialog as its
    // last entry.
    if (onShow)
        onShow(s);
}

MsgAnswer ScriptedInteraction::messageBox(QWidget*, const QString& text, const QString& caption,
                                          MsgButtons buttons, MsgIcon icon) {
    Shown s;
    s.kind = Shown::Kind::Message;
    s.text = text;
    s.caption = caption;
    s.buttons = buttons;
    s.icon = icon;
    record(s);
    if (!answers.isEmpty())
        return answers.dequeue();
    // With no answer queued, an Ok-only box answers Ok and every other button set answers No, so
    // an unscripted question reads as declined.
    return buttons == MsgButtons::Ok ? MsgAnswer::Ok : MsgAnswer::No;
}

QString ScriptedInteraction::inputBox(QWidget*, const QString& prompt, const QString& caption,
                                      const QString& defaultText) {
    Shown s;
    s.kind = Shown::Kind::Input;
    s.text = prompt;
    s.caption = caption;
    s.defaultText = defaultText;
    record(s);
    return inputs.isEmpty() ? QString() : inputs.dequeue();
}

QStringList ScriptedInteraction::openFiles(QWidget*, const QString& title, const QString& filter) {
    Shown s;
    s.kind = Shown::Kind::OpenFiles;
    s.caption = title;
    // Shown has no field of its own for the filter, so it is kept in defaultText.
    s.defaultText = filter;
    record(s);
    return files.isEmpty() ? QStringList() : files.dequeue();
}

QString ScriptedInteraction::chooseFolder(QWidget*, const QString& title,
                                          const QString& startFolder) {
    Shown s;
    s.kind = Shown::Kind::ChooseFolder;
    s.caption = title;
    s.defaultText = startFolder;
    record(s);
    return folders.isEmpty() ? QString() : folders.dequeue();
}

bool ScriptedInteraction::openUrl(const QUrl& url) {
    Shown s;
    s.kind = Shown::Kind::OpenUrl;
    s.url = url;
    record(s);
    // openUrl takes nothing from a queue; every call returns the same openUrlResult until a test
    // changes it.
    return openUrlResult;
}

QStringList ScriptedInteraction::messages() const {
    QStringList out;
    for (const Shown& s : shown)
        if (s.kind == Shown::Kind::Message)
            out.append(s.text);
    return out;
}

QList<Shown> ScriptedInteraction::ofKind(Shown::Kind kind) const {
    QList<Shown> out;
    for (const Shown& s : shown)
        if (s.kind == kind)
            out.append(s);
    return out;
}

} // namespace orv::test
