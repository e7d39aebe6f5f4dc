#pragma once

#include "base/RunError.h"

#include <QList>
#include <QString>
#include <utility>

class QWidget;

namespace orv {

class Interaction;

inline const QString kErrorCaption = QStringLiteral("Application Error");

// The error box text: description, "\r\n", location, "at line ", label, "\r\r", the request.
QString errorBoxText(const QString& description, const QString& location, int line);

// Shows the error box for a failure at `line` of the procedure named by `location`.
void ReportError(Interaction& ui, QWidget* owner, const QString& location, int line,
                 const QString& description);

// The location text of a reporting procedure, e.g. "in Quarnet2021/08/31.Form1.Form_Load ".
QString locationText(const QString& project, const QString& module, const QString& procedure);

// Runs a reporting procedure's statements under their line labels. A statement that fails shows
// the error box and the procedure goes on with the next one; a conditional whose test fails runs
// its then-branch. A failure inside a called routine surfaces at the caller's label.
class ErrorTrap {
public:
    ErrorTrap(Interaction& ui, QWidget* owner, QString location)
        : m_ui(ui), m_owner(owner), m_location(std::move(location)) {}

    // Runs one statement; true when it completed.
    template <class F> bool step(int line, F&& statement) {
        try {
            std::forward<F>(statement)();
            return true;
        } catch (...) {
            reportCurrent(line);
            return false;
        }
    }

    // Evaluates the test of a conditional; a test that fails counts as true.
    template <class F> bool test(int line, F&& condition) {
        try {
            return static_cast<bool>(std::forward<F>(condition)());
        } catch (...) {
            reportCurrent(line);
            return true;
        }
    }

    const QString& location() const { return m_location; }

    // The failures reported so far, in order.
    struct Failure {
        int line;
        RunError error;
    };
    const QList<Failure>& failures() const { return m_failures; }

    // Shows the box for the exception being handled (call only from a catch block).
    void reportCurrent(int line);

private:
    Interaction& m_ui;
    QWidget* m_owner;
    QString m_location;
    QList<Failure> m_failures;
};

// The description and number of the exception being handled (call only from a catch block).
RunError currentError();

} // namespace orv
