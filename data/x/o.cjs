/* Orvalis window skin: a Qt style sheet. Quiet greys, one blue for focus and progress. */

QWidget#Form1 {
    background-color: #f2f4f7;
    color: #1e2833;
}

QPushButton {
    color: #1e2833;
    background-color: qlineargradient(x1: 0, y1: 0, x2: 0, y2: 1, stop: 0 #ffffff, stop: 1 #e6eaf0);
    border: 1px solid #a7b1be;
    border-radius: 4px;
    padding: 0 6px;
}
QPushButton:hover {
    background-color: qlineargradient(x1: 0, y1: 0, x2: 0, y2: 1, stop: 0 #ffffff, stop: 1 #dce8f7);
    border-color: #6f98c9;
}
QPushButton:pressed {
    background-color: #cfdcee;
    border-color: #4f7fb8;
}
QPushButton:focus {
    border-color: #3b73b9;
}
QPushButton:disabled {
    color: #9aa3ad;
    background-color: #eef0f3;
    border-color: #c9ced5;
}

QGroupBox#Frame5 {
    background-color: #f8f9fb;
    border: 1px solid #c3cad4;
    border-radius: 6px;
    margin-top: 7px;
}
QGroupBox#Frame5::title {
    subcontrol-origin: margin;
    subcontrol-position: top left;
    left: 10px;
    padding: 0 4px;
    color: #2b4f7c;
    background-color: #f2f4f7;
}
QFrame#Frame1 {
    background: transparent;
    border: none;
}
QRadioButton {
    color: #1e2833;
    spacing: 6px;
}
QRadioButton::indicator {
    width: 12px;
    height: 12px;
    border: 1px solid #8793a3;
    border-radius: 7px;
    background-color: #ffffff;
}
QRadioButton::indicator:hover {
    border-color: #3b73b9;
}
QRadioButton::indicator:checked {
    background-color: qradialgradient(cx: 0.5, cy: 0.5, radius: 0.5, fx: 0.5, fy: 0.5,
        stop: 0 #3b73b9, stop: 0.5 #3b73b9, stop: 0.6 #ffffff, stop: 1 #ffffff);
}

QLineEdit {
    background-color: #ffffff;
    color: #1e2833;
    border: 1px solid #a7b1be;
    border-radius: 3px;
    padding: 0 4px;
    selection-background-color: #3b73b9;
}
QLineEdit:focus {
    border-color: #3b73b9;
}
QLineEdit:disabled {
    background-color: #eceff3;
    color: #8d96a1;
    border-color: #cdd2d9;
}

QTreeView#ListView1 {
    background-color: #ffffff;
    alternate-background-color: #f6f8fb;
    color: #1e2833;
    border: 1px solid #a7b1be;
    border-radius: 3px;
    selection-background-color: #3b73b9;
    selection-color: #ffffff;
}
QTreeView#ListView1::item {
    padding: 1px 2px;
}
QTreeView#ListView1 QHeaderView::section {
    background-color: qlineargradient(x1: 0, y1: 0, x2: 0, y2: 1, stop: 0 #f7f8fa, stop: 1 #e4e8ee);
    color: #2b4f7c;
    border: none;
    border-right: 1px solid #c3cad4;
    border-bottom: 1px solid #c3cad4;
    padding: 3px 6px;
}

QProgressBar {
    background-color: #ffffff;
    color: #1e2833;
    border: 1px solid #a7b1be;
    border-radius: 4px;
    text-align: center;
}
QProgressBar::chunk {
    background-color: qlineargradient(x1: 0, y1: 0, x2: 0, y2: 1, stop: 0 #8fbbeb, stop: 1 #5b92d3);
    border-radius: 3px;
}

QToolTip {
    background-color: #fffbe6;
    color: #1e2833;
    border: 1px solid #c9b96a;
    padding: 3px;
}
