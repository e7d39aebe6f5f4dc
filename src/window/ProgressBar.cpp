/*
 * Sets the bar up for 0 to 100 with its own centred text, which setText stores and repaints.
 */
#include "window/ProgressBar.h"

namespace orv {

ProgressBar::ProgressBar(QWidget* parent) : QProgressBar(parent) {
    setRange(0, 100);
    setValue(0);
    setTextVisible(true);
    setAlignment(Qt::AlignCenter);
}

void ProgressBar::setText(const QString& text) {
    m_text = text;
    update();
}

} // namespace orv
