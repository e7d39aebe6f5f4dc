/*
 * Builds the error box text and shows it through Interaction. It also turns whatever exception is
 * being handled into a RunError, and ErrorTrap records each such failure with its line before
 * showing the box.
 */
#include "base/ErrorReport.h"

#include "base/AppInfo.h"
#include "base/Interaction.h"

#include <exception>
#include <new>

namespace orv {

// The "\r\n" and "\r\r" separators stay in the text as built; only QtInteraction's displayText
// turns them into line breaks.
QString errorBoxText(const QString& description, const QString& location, int line) {
    return description + QLatin1String("\r\n") + location + QLatin1String("at line ") +
           QString::number(line) + QLatin1String("\r\r") +
           QLatin1String("Please email screenshot of this message to ") + kSupportEmail;
}

void ReportError(Interaction& ui, QWidget* owner, const QString& location, int line,
                 const QString& description) {
    ui.messageBox(owner, errorBoxText(description, location, line), kErrorCaption, MsgButtons::Ok,
                  MsgIcon::Exclamation);
}

QString locationText(const QString& project, const QString& module, const QString& procedure) {
    return QLatin1String("in ") + project + QLatin1String("2021/08/31.") + module +
           QLatin1Char('.') + procedure + QLatin1Char(' ');
}

// Rethrowing the active exception lets the catch clauses sort it: a RunError keeps its number, out
// of memory gets 7, and other standard or unknown exceptions get InternalError. Outside a catch
// block the bare throw calls std::terminate.
RunError currentError() {
    try {
        throw;
    } catch (const RunError& e) {
        return e;
    } catch (const std::bad_alloc&) {
        return RunError(7, QStringLiteral("Out of memory"));
    } catch (const std::exception& e) {
        return RunError(err::InternalError, QString::fromLocal8Bit(e.what()));
    } catch (...) {
        return RunError(err::InternalError, QStringLiteral("Internal error"));
    }
}

// The failure is appended before the modal box opens, so failures() already lists it while the box
// is shown.
void ErrorTrap::reportCurrent(int line) {
    const RunError e = currentError();
    m_failures.append({line, e});
    ReportError(m_ui, m_owner, m_location, line, e.description());
}

} // namespace orv
