#pragma once

#include <QWidget>

namespace orv {

// The main window.
class Form1 : public QWidget {
    Q_OBJECT
public:
    explicit Form1(QWidget* parent = nullptr);
};

} // namespace orv
