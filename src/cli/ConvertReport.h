#pragma once

#include "convert/BatchRun.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QString>
#include <QStringList>
#include <cstdio>
#include <memory>
#include <mutex>

namespace orv {

// One line of a report: what became of one file.
struct ReportRow {
    QString source;
    QString output;
    QString status; // "converted", "failed" or "skipped"
    QString reason; // for failed and skipped files
    double seconds = 0;
    QStringList losses;
};

// The row of a file left out because its result is up to date.
ReportRow skippedRow(const QString& source, const QString& output);

// The JSON object of a row, on one line, newline included. Keys in a fixed order: source, output,
// status, reason (left out for converted files but those converted again), seconds, losses.
QByteArray reportLine(const ReportRow& row);

// A report of a run: one JSON object per line, each written whole and at once as its file ends,
// so that a run killed at any moment leaves a report of whole lines. Rows are added to the end of
// an existing report, never replacing it: a resumed run adds its rows to the first run's. Safe
// to use from several threads.
class ConvertReport {
public:
    // Opens `target` for adding rows ("-": `standardOutput`); nullptr and `*error` on failure.
    static std::unique_ptr<ConvertReport> open(const QString& target, FILE* standardOutput,
                                               QString* error);
    ~ConvertReport();
    ConvertReport(const ConvertReport&) = delete;
    ConvertReport& operator=(const ConvertReport&) = delete;

    void add(const ReportRow& row);
    // The first failure to write a row; empty while every row was written.
    QString writeError() const;
    // The unfinished last line that a stopped run had left and that open() cut off, so that
    // every line of the report is a whole row again; empty when there was none.
    const QByteArray& droppedTail() const { return m_droppedTail; }

private:
    ConvertReport(QString name, int fd, FILE* stream);
    // Cuts an unfinished last line off the report, under the file's lock; returns it.
    static QByteArray dropPartialLine(int fd);

    QString m_name;
    int m_fd;       // the report file, or -1
    FILE* m_stream; // standard output, when the report goes there
    mutable std::mutex m_mutex;
    QString m_writeError;
    QByteArray m_droppedTail;
    bool m_lineCut = false; // a row of ours was written in part
    int m_lineCutError = 0;
};

// Passes everything on to `inner`, and adds a row to the report for each file that ends.
class ReportingView final : public BatchView {
public:
    // `convertedWhy` gives, by source, the reason a converted file's row carries (why a result
    // that was there was made again).
    ReportingView(BatchView& inner, ConvertReport& report,
                  QHash<QString, QString> convertedWhy = {})
        : m_inner(inner), m_report(report), m_convertedWhy(std::move(convertedWhy)) {}

    void setMousePointer(int value) override { m_inner.setMousePointer(value); }
    void setProgressValue(int value) override { m_inner.setProgressValue(value); }
    void setProgressText(const QString& text) override { m_inner.setProgressText(text); }
    bool stopRequested() const override { return m_inner.stopRequested(); }
    void fileStarting(int step, int steps, const QString& path) override;
    void fileDone(const FileOutcome& outcome) override;

private:
    BatchView& m_inner;
    ConvertReport& m_report;
    std::mutex m_mutex;
    QHash<QString, QElapsedTimer> m_clocks; // by source, from its start
    const QHash<QString, QString> m_convertedWhy;
};

} // namespace orv
