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
// status, reason (left out for converted files), seconds, losses.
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

private:
    ConvertReport(QString name, int fd, FILE* stream);

    QString m_name;
    int m_fd;       // the report file, or -1
    FILE* m_stream; // standard output, when the report goes there
    mutable std::mutex m_mutex;
    QString m_writeError;
};

// Passes everything on to `inner`, and adds a row to the report for each file that ends.
class ReportingView final : public BatchView {
public:
    ReportingView(BatchView& inner, ConvertReport& report) : m_inner(inner), m_report(report) {}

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
};

} // namespace orv
