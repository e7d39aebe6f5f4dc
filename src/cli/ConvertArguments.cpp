/*
 * Turns the command line of the conversion tool into a ConvertArguments value, and supplies its
 * usage text, version text and memory-size reader. Both parseConvertArguments overloads end in
 * parse; the one taking native bytes first records each argument whose bytes do not survive
 * decoding and re-encoding. parse sets up QCommandLineParser, turns its refusals into this
 * program's words through refusal, and checks each option's value in turn. The first problem
 * returns at once with action Error and a one-line message. Positional arguments recorded as
 * undecodable are kept as their raw bytes rather than as text.
 */
#include "cli/ConvertArguments.h"

#include "base/AppInfo.h"
#include "cli/ConsoleText.h"
#include "cli/Shards.h"
#include "convert/EngineCount.h"
#include "folders/PathHelpers.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <cmath>
#include <utility>

namespace orv {

namespace {

// The character decoding puts in place of a bad byte; mangled looks for it in --out and --report
// values.
constexpr QChar kReplacementCharacter(0xfffd);

// Resolved against the current working folder and given with the platform's separators.
QString absolute(const QString& path) {
    return QDir::toNativeSeparators(QDir::current().absoluteFilePath(path));
}

// The options, each with what it says when its value is missing or wrong.
struct ValueOption {
    QCommandLineOption option;
    // The whole message, used by refusal for a missing value and by parse for a wrong one.
    QString needs;
};

// The one line for an argument list QCommandLineParser refused, in this program's words: it
// has three refusals (an unknown option, a value missing at the end, a value given to a flag).
QString refusal(const QCommandLineParser& parser, const QStringList& arguments,
                const QList<ValueOption>& valueOptions) {
    // Qt gives the unknown name without dashes, so the arguments are searched for it as a long
    // option, alone or with "=value": "--colour" gives "unknown option --colour", while "-z" or a
    // letter in a bundle is shown with one dash.
    if (!parser.unknownOptionNames().isEmpty()) {
        const QString name = parser.unknownOptionNames().constFirst();
        const QString asLong = QStringLiteral("--") + name;
        for (const QString& argument : arguments)
            if (argument == asLong || argument.startsWith(asLong + QLatin1Char('=')))
                return QStringLiteral("unknown option %1").arg(asLong);
        return QStringLiteral("unknown option -%1").arg(name);
    }
    // Qt names the argument in quotes: "Missing value after '-o'.", "Unexpected value after
    // '--yes'.".
    static const QRegularExpression quoted(QStringLiteral("'(-.*)'"));
    const QString text = parser.errorText();
    // captured(1) is empty when Qt's text quotes nothing starting with a dash; that text is then
    // passed on unchanged.
    const QString argument = quoted.match(text).captured(1);
    if (argument.isEmpty())
        return text;
    // Qt's other refusal here is a value given to a flag, told as "--yes takes no value".
    if (!text.startsWith(QLatin1String("Missing value")))
        return QStringLiteral("%1 takes no value").arg(argument);
    // A bundle (-yo) misses the value of its last letter.
    const QString name =
        argument.startsWith(QLatin1String("--")) ? argument.mid(2) : argument.right(1);
    for (const ValueOption& v : valueOptions)
        if (v.option.names().contains(name))
            return v.needs;
    return text;
}

// undecodable is taken by value so that each entry can be erased once a path has claimed it.
ConvertArguments parse(const QStringList& arguments,
                       QList<std::pair<QString, QByteArray>> undecodable) {
    ConvertArguments a;
    // Set before the options are read, so --jobs replaces it.
    a.jobs = engineCount();
    // Returns a copy of a with action Error and the message, leaving the fields set so far in
    // place.
    auto fail = [&a](const QString& message) {
        a.action = ConvertArguments::Action::Error;
        a.error = message;
        return a;
    };
    auto flag = [](QStringList names) { return QCommandLineOption(names); };
    auto valued = [](QStringList names, const QString& valueName) {
        return QCommandLineOption(names, QString(), valueName);
    };
    const QCommandLineOption help = flag({QStringLiteral("h"), QStringLiteral("help")});
    const QCommandLineOption version = flag({QStringLiteral("V"), QStringLiteral("version")});
    const QCommandLineOption beside = flag({QStringLiteral("beside")});
    const QCommandLineOption yes = flag({QStringLiteral("y"), QStringLiteral("yes")});
    const QCommandLineOption skip = flag({QStringLiteral("skip-up-to-date")});
    const QCommandLineOption verify = flag({QStringLiteral("verify")});
    const QCommandLineOption quiet = flag({QStringLiteral("q"), QStringLiteral("quiet")});
    const QCommandLineOption verbose = flag({QStringLiteral("v"), QStringLiteral("verbose")});
    const ValueOption out{
        valued({QStringLiteral("o"), QStringLiteral("out")}, QStringLiteral("DIR")),
        QStringLiteral("--out needs a folder")};
    const ValueOption ext{valued({QStringLiteral("ext")}, QStringLiteral("EXT")),
                          QStringLiteral("--ext needs an extension")};
    const ValueOption jobs{
        valued({QStringLiteral("j"), QStringLiteral("jobs")}, QStringLiteral("N")),
        QStringLiteral("--jobs needs a number from 1 to 64")};
    const ValueOption shard{valued({QStringLiteral("shard")}, QStringLiteral("I/N")),
                            QStringLiteral("--shard needs INDEX/COUNT, INDEX from 0 to COUNT-1")};
    const ValueOption report{valued({QStringLiteral("report")}, QStringLiteral("FILE")),
                             QStringLiteral("--report needs a file (- for standard output)")};
    const ValueOption timeout{
        valued({QStringLiteral("timeout")}, QStringLiteral("SECONDS")),
        QStringLiteral("--timeout needs a number of seconds from 1 to 604800")};
    const ValueOption memory{valued({QStringLiteral("memory-limit")}, QStringLiteral("SIZE")),
                             QStringLiteral("--memory-limit needs a size such as 4G or 512M")};
    const QList<ValueOption> valueOptions{out, ext, jobs, shard, report, timeout, memory};

    QCommandLineParser parser;
    // Compacted short options make "-yqj2" read as -y, -q and -j 2; ParseAsOptions lets options
    // come after the paths.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsCompactedShortOptions);
    parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsOptions);
    parser.addOptions({help, version, beside, yes, skip, verify, quiet, verbose});
    for (const ValueOption& v : valueOptions)
        parser.addOption(v.option);
    // The parser takes the first entry for the program's name.
    if (!parser.parse(QStringList{QStringLiteral("orvalis-convert")} + arguments))
        return fail(refusal(parser, arguments, valueOptions));

    // Help and version return before any value is checked, so "--help --jobs 0" still shows the
    // help.
    if (parser.isSet(help)) {
        a.action = ConvertArguments::Action::Help;
        return a;
    }
    if (parser.isSet(version)) {
        a.action = ConvertArguments::Action::Version;
        return a;
    }
    // A value given as an argument that is no valid UTF-8 reaches us mangled (U+FFFD for each
    // bad byte); it names no file the program could reach.
    auto mangled = [&undecodable](const QString& value) {
        if (!value.contains(kReplacementCharacter))
            return false;
        for (const auto& [text, bytes] : std::as_const(undecodable))
            if (text.endsWith(value))
                return true;
        return false;
    };
    const bool toFolder = parser.isSet(out.option);
    if (toFolder) {
        a.outDir = parser.value(out.option);
        // "--out=" gives an empty value, refused like a missing one.
        if (a.outDir.isEmpty())
            return fail(out.needs);
        if (mangled(a.outDir))
            return fail(QStringLiteral("--out: the name is not valid UTF-8"));
    }
    if (parser.isSet(ext.option)) {
        a.extension = parser.value(ext.option);
        // ".pptx" is what people type when they think of the file's ending.
        if (a.extension.startsWith(QLatin1Char('.')))
            a.extension.remove(0, 1);
        if (a.extension.isEmpty())
            return fail(ext.needs);
    }
    a.yes = parser.isSet(yes);
    a.verify = parser.isSet(verify);
    a.skipUpToDate = parser.isSet(skip);
    if (parser.isSet(jobs.option)) {
        bool ok = false;
        a.jobs = parser.value(jobs.option).toInt(&ok);
        // A value that is not a whole number fails toInt; 0 and 65 fall outside the range.
        if (!ok || a.jobs < 1 || a.jobs > 64)
            return fail(jobs.needs);
    }
    if (parser.isSet(shard.option)) {
        const std::optional<Shard> part = parseShard(parser.value(shard.option));
        // When parseShard gives no value, the shard message is returned.
        if (!part)
            return fail(shard.needs);
        a.shardIndex = part->index;
        a.shardCount = part->count;
    }
    if (parser.isSet(report.option)) {
        a.report = parser.value(report.option);
        if (a.report.isEmpty())
            return fail(report.needs);
        if (mangled(a.report))
            return fail(QStringLiteral("--report: the name is not valid UTF-8"));
    }
    if (parser.isSet(timeout.option)) {
        bool ok = false;
        const int seconds = parser.value(timeout.option).toInt(&ok);
        // 7 * 24 * 3600 is 604800 seconds, the upper bound named in the message.
        if (!ok || seconds < 1 || seconds > 7 * 24 * 3600)
            return fail(timeout.needs);
        a.limits.callTime = std::chrono::seconds(seconds);
    }
    if (parser.isSet(memory.option)) {
        a.limits.memory = parseMemorySize(parser.value(memory.option));
        // parseMemorySize gives no value for a bad form or a size out of range.
        if (!a.limits.memory)
            return fail(memory.needs);
    }
    // As with most tools, the later of -q and -v wins: an alias may hold one, the call the other.
    for (const QString& name : parser.optionNames()) {
        if (quiet.names().contains(name))
            a.verbosity = ConvertArguments::Verbosity::Quiet;
        else if (verbose.names().contains(name))
            a.verbosity = ConvertArguments::Verbosity::Verbose;
    }

    // An exact text match moves the argument to undecodablePaths as its bytes; erasing the entry
    // lets two arguments with the same decoded text each take their own bytes in turn.
    for (const QString& path : parser.positionalArguments()) {
        const auto it = std::find_if(undecodable.begin(), undecodable.end(),
                                     [&path](const auto& u) { return u.first == path; });
        if (it == undecodable.end()) {
            a.paths.append(path);
        } else {
            a.undecodablePaths.append(it->second);
            undecodable.erase(it);
        }
    }
    if (toFolder && parser.isSet(beside))
        return fail(QStringLiteral("--out and --beside exclude each other"));
    if (a.paths.isEmpty() && a.undecodablePaths.isEmpty())
        return fail(QStringLiteral("no files or folders given"));
    // An existing non-folder is refused; a path that does not exist passes and is made absolute.
    if (toFolder) {
        // A missing folder is made when the run starts.
        if (QFileInfo::exists(a.outDir) && !IsFolder(a.outDir))
            return fail(QStringLiteral("--out: not a folder: %1").arg(quotePath(a.outDir)));
        a.outDir = absolute(a.outDir);
    }
    // Beside the sources is the default whenever --out is absent.
    a.beside = !toFolder;
    return a;
}

} // namespace

// With no undecodable list, no value counts as mangled and every path goes to paths as text.
ConvertArguments parseConvertArguments(const QStringList& arguments) {
    return parse(arguments, {});
}

// Bytes that differ after decodeName and encodeName cannot be named by the decoded text, so the
// pair is kept; the text is still passed on so the parser sees every argument.
ConvertArguments parseConvertArguments(const QList<QByteArray>& nativeArguments) {
    QStringList arguments;
    QList<std::pair<QString, QByteArray>> undecodable;
    for (const QByteArray& bytes : nativeArguments) {
        const QString text = QFile::decodeName(bytes);
        if (QFile::encodeName(text) != bytes)
            undecodable.append({text, bytes});
        arguments.append(text);
    }
    return parse(arguments, std::move(undecodable));
}

// The two placeholders take the support address and the home page.
QString convertUsage() {
    return QStringLiteral(
               "Usage: orvalis-convert [OPTION]... PATH...\n"
               "Converts PowerPoint .pptx presentations to .ppt with LibreOffice Impress.\n"
               "\n"
               "Each PATH is a file, converted as it is, or a folder, from which every file\n"
               "with the extension is taken, in the folder and all folders below it.\n"
               "\n"
               "Options:\n"
               "  -o, --out DIR   write the .ppt files into the folder DIR, made when missing\n"
               "      --beside    write each .ppt file beside its source (the default)\n"
               "      --ext EXT   the extension of the files taken from folders (default pptx,\n"
               "                  .pptx means the same; * for all)\n"
               "  -y, --yes       proceed when another conversion engine of yours is already\n"
               "                  running\n"
               "  -j, --jobs N    convert N files at a time, each with an engine of its own\n"
               "                  (default: one per processor this process may use, as far\n"
               "                  as the memory it may still take allows; ORVALIS_ENGINES\n"
               "                  sets it)\n"
               "      --shard I/N\n"
               "                    convert only part I (0 to N-1) of N parts of the files; a\n"
               "                    file's part follows from its path below the folder\n"
               "                    argument it was found in\n"
               "      --report FILE\n"
               "                    add one JSON line per file to FILE as the file ends, after\n"
               "                    the rows FILE holds (- for standard output; the summary\n"
               "                    then goes to standard error)\n"
               "      --skip-up-to-date\n"
               "                    leave out files whose .ppt was made from that very file\n"
               "                    as it is now; they are reported as skipped, which is no\n"
               "                    failure\n"
               "      --verify    open each result again and compare it with its source,\n"
               "                  slide by slide (text, notes, pictures, charts, fills); the\n"
               "                  summary lists what was lost. A result that cannot be opened\n"
               "                  again counts as failed.\n"
               "      --timeout SECONDS\n"
               "                    let the engine take this long to open a file, and again to\n"
               "                    save it (default 180 to open, 300 to save)\n"
               "      --memory-limit SIZE\n"
               "                    let the engine grow to SIZE while it opens or saves a\n"
               "                    file, e.g. 4G or 512M (default a quarter of the memory\n"
               "                    this process may use)\n"
               "  -q, --quiet     print only failures and the summary\n"
               "  -v, --verbose   print each file's result as it ends\n"
               "  -h, --help      display this help and exit\n"
               "  -V, --version   output version information and exit\n"
               "\n"
               "A value follows its option as the next argument or after '=' (--jobs=2), a\n"
               "short option's also right after its letter (-j2, -oDIR); short options may be\n"
               "written together (-yqj2). Options may follow the paths; \"--\" ends the options.\n"
               "\n"
               "Exit status: 0 every file converted (with losses or not), 1 a file failed or a\n"
               "report row could not be written, 2 bad arguments, 3 not started as another\n"
               "engine runs and the question was not answered yes, 128+N stopped by signal N\n"
               "(130 for SIGINT, 143 for SIGTERM, 129 for SIGHUP).\n"
               "\n"
               "Examples:\n"
               "  orvalis-convert -o converted talk.pptx\n"
               "                    Convert one deck into the folder converted.\n"
               "  orvalis-convert -yj2 -o ~/converted ~/Documents/talks\n"
               "                    Convert every .pptx file below a folder, two at a time.\n"
               "  orvalis-convert -q --skip-up-to-date --report run.jsonl -o /srv/ppt /srv/in\n"
               "                    From cron: only failures and the summary, a JSON line per\n"
               "                    file; the next run does what this one left undone.\n"
               "\n"
               "Report bugs to: %1\n"
               "Orvalis home page: <%2>\n")
        .arg(kSupportEmail, kHomePage);
}

QString convertVersion() {
    return QStringLiteral("orvalis-convert (Orvalis) %1\n"
                          "Copyright (C) %2.\n"
                          "License MIT: <https://opensource.org/licenses/MIT>.\n"
                          "This is free software: you are free to change and redistribute it.\n"
                          "There is NO WARRANTY, to the extent permitted by law.\n")
        .arg(QLatin1String(ORVALIS_VERSION), QLatin1String(ORVALIS_COPYRIGHT));
}

// "512M" gives 512 * 1024^2 = 536870912 and "1.5g" gives 1610612736; the unit is upper-cased so
// "KMGT".indexOf gives K power 1 up to T power 4. A bare "4" means 4 bytes, below a mebibyte, so
// it is refused. Leading and trailing spaces are trimmed, and no sign is accepted. The cast drops
// any fraction of a byte.
std::optional<qint64> parseMemorySize(const QString& text) {
    static const QRegularExpression form(QStringLiteral("^(\\d+(?:\\.\\d+)?)([KMGT]?)$"),
                                         QRegularExpression::CaseInsensitiveOption);
    const auto match = form.match(text.trimmed());
    if (!match.hasMatch())
        return std::nullopt;
    const QString unit = match.captured(2).toUpper();
    const int power = unit.isEmpty() ? 0 : int(QStringLiteral("KMGT").indexOf(unit)) + 1;
    const double bytes = match.captured(1).toDouble() * std::pow(1024.0, power);
    // At least a mebibyte, at most an exbibyte: anything else is a slip of the finger.
    if (bytes < 1024.0 * 1024.0 || bytes > 1e18)
        return std::nullopt;
    return static_cast<qint64>(bytes);
}

} // namespace orv
