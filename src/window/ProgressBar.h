#pragma once

#include <QProgressBar>

namespace orv {

// A progress bar 0..100 that shows a text of its own on the bar. The text is shown as it is:
// QProgressBar's format would read "%p", "%v" and "%m" in a file name as placeholders.
class ProgressBar : public QProgressBar {
    Q_OBJECT
public:
    explicit ProgressBar(QWidget* parent = nullptr);

    QString text() const override { return m_text; }
    void setText(const QString& text);

private:
    QString m_text;
};

} // namespace orv
