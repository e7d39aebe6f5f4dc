#pragma once

// What the benchmark programs share.

#include "base/ErrorReport.h"
#include "base/Interaction.h"

#include <QList>
#include <QString>
#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace bench {

// Answers every box at once (OK, and Yes to a question whether to go on), the input box with
// `input` and the folder picker with `folder`. Error boxes are counted, and every box is told on
// standard error, as a benchmark expects none: a box is a fault worth seeing. A run that ends
// with a box of its own ("Done.") sets `tellNotices` false.
class AnsweringInteraction final : public orv::Interaction {
public:
    QString input;
    QString folder;
    bool tellNotices = true;
    int errorBoxes = 0;

    orv::MsgAnswer messageBox(QWidget*, const QString& text, const QString& caption,
                              orv::MsgButtons buttons, orv::MsgIcon) override {
        const bool error = caption == orv::kErrorCaption;
        errorBoxes += error ? 1 : 0;
        if (error || tellNotices)
            std::fprintf(stderr, "%s\n", qPrintable(orv::displayText(text)));
        return buttons == orv::MsgButtons::YesNo ? orv::MsgAnswer::Yes : orv::MsgAnswer::Ok;
    }
    QString inputBox(QWidget*, const QString&, const QString&, const QString&) override {
        return input;
    }
    QStringList openFiles(QWidget*, const QString&, const QString&) override { return {}; }
    QString chooseFolder(QWidget*, const QString&, const QString&) override { return folder; }
    bool openUrl(const QUrl&) override { return false; }
};

inline double median(QList<double> values) {
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0.0 : values.at(values.size() / 2);
}

// Makes an empty file (or empties one); false on failure.
inline bool touch(const QByteArray& path) {
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    return fd >= 0 && ::close(fd) == 0;
}

} // namespace bench
