#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace orv::test {

// What a program wrote to its terminal, byte for byte.
struct TerminalRun {
    int exitCode = -1; // -1 when it did not end in time, -2 when a signal ended it
    QByteArray output;
};

// Runs `program` on a pseudo-terminal of `columns` columns, as a terminal session would: its
// standard input, output and error are the terminal. The terminal does not turn "\n" into
// "\r\n", so the output is exactly what the program wrote. `environment` replaces the
// program's environment ("NAME=value" entries); arguments are bytes, so they may be names that
// are no valid text.
TerminalRun runOnTerminal(const QString& program, const QList<QByteArray>& arguments,
                          const QStringList& environment, const QString& workingFolder, int columns,
                          int timeoutMs = 300000);

} // namespace orv::test
