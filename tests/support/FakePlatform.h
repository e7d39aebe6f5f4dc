#pragma once

#include "window/Platform.h"

#include <QTemporaryDir>

namespace orv::test {

// A desktop whose answers the test chooses: the program folder is a fresh temporary folder
// (empty: copy in what the test needs), the Desktop path is settable ("" = undeterminable),
// the random draw can be forced and the pointer's screen position set.
class FakePlatform final : public ShellPlatform {
public:
    FakePlatform();

    QString programFolder() const override { return m_programFolder.path(); }
    QString desktopLocation() const override { return desktop; }
    double randomUnit() override;
    QPoint cursorPos() const override { return cursor; }

    // Every following draw of 1..100 made from randomUnit() gives `n`.
    void forceDraw(int n) { m_draw = n; }

    // Copies a file shipped beside the real program (HAND-M.CUR, drag.ico, x/o.cjs) into the
    // fake program folder; false when it is missing.
    bool copyShippedFile(const QString& relativePath) const;

    QString desktop = QStringLiteral("/home/tester/Desktop");
    QPoint cursor{0, 330};

private:
    QTemporaryDir m_programFolder;
    int m_draw = 50;
};

} // namespace orv::test
