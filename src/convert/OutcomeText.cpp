/*
 * Turns a FileOutcome into the text, kind and details shown beside a list entry, and counts
 * outcomes for the run's summary line.
 */
#include "convert/OutcomeText.h"

namespace orv {

EntryResult entryResultOf(const FileOutcome& outcome) {
    EntryResult r;
    if (!outcome.converted()) {
        r.kind = ResultKind::Failed;
        // The text names only the first failure; the details repeat that text and then list every
        // failure as "Line N: description".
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
    // Losses say more about the result than its name does.
    r.kind = !outcome.losses.isEmpty() ? ResultKind::Lossy
             : outcome.renamed         ? ResultKind::Renamed
                                       : ResultKind::Converted;
    // Example: a renamed file with losses is Lossy and reads "Converted with losses to X
    // (renamed)", with the loss lines before the rename line in the details.
    if (outcome.renamed) {
        r.text += QStringLiteral(" (renamed)");
        lines << QStringLiteral("Renamed: an earlier file of this run had the same name.");
    }
    r.details = lines.join(QLatin1Char('\n'));
    return r;
}

QString runSummaryText(const RunCounts& counts) {
    // Example: 3 converted and 1 failed gives "3 converted, 1 failed" plus the F8 hint; there is
    // no hint when nothing failed.
    QString text =
        QStringLiteral("%1 converted, %2 failed").arg(counts.converted).arg(counts.failed);
    if (counts.failed > 0)
        text += QStringLiteral(" (F8 in the list shows the next failed file)");
    return text;
}

void RunCounts::add(const FileOutcome& outcome) {
    if (outcome.converted())
        ++converted;
    else
        ++failed;
}

} // namespace orv
