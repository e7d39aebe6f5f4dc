#include "shell/Form1.h"

#include "shell/AppInfo.h"

namespace orv {

Form1::Form1(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(kDisplayName);
}

} // namespace orv
