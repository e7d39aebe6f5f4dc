#include "convert/OutcomeText.h"

namespace orv {

EntryResult entryResultOf(const FileOutcome& outcome) {
    EntryResult r;
    if (!outcome.converted()) {
        r.failed = true;
        r.text = QStringLiteral("Failed: ") + outcome.reason();
        QStringList lines{r.text};
        for (const ErrorTrap::Failure& f : outcome.failures)
            lines << QStringLiteral("Line %1: %2").arg(f.line).arg(f.error.description());
        r.details = lines.join(QLatin1Char('\n'));
        return r;
    }
    const QString where = QStringLiteral(" to ") + outcome.output;
    QStringList lines;
    if (outcome.losses.isEmpty()) {
        r.text = QStringLiteral("Converted") + where;
        lines << r.text;
    } else {
        r.text = QStringLiteral("Converted with losses") + where;
        lines << r.text;
        for (const QString& loss : outcome.losses)
            lines << QStringLiteral("- ") + loss;
    }
    if (outcome.renamed) {
        r.text += QStringLiteral(" (renamed)");
        lines << QStringLiteral("Renamed: an earlier file of this run had the same name.");
    }
    r.details = lines.join(QLatin1Char('\n'));
    return r;
}

} // namespace orv
