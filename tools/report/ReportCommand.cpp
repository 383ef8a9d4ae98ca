// Argument parsing and the run of zeftran-report.
#include "ReportCommand.h"

#include <memory>

#include "app/ToolOptions.h"
#include "report/Compare.h"
#include "report/IncSource.h"
#include "report/ReportFormat.h"

namespace zeftran::report {

namespace {

// Despite its name, it takes 0 as well. The test is written as !(v >= 0.0) rather than v < 0.0 so
// that a NaN is refused too. `out` is written on success alone, so a refused value leaves the
// caller's default in place.
bool parsePositive(const std::string& s, double& out) {
    double v = 0.0;
    if (!parseNumber(s, v) || !(v >= 0.0)) return false;
    out = v;
    return true;
}

// X0,Y0,Z0,X1,Y1,Z1: two opposite corners of a box.
bool parseBox(const std::string& s, apt::Vec3& lo, apt::Vec3& hi) {
    double v[6];
    size_t from = 0;
    for (int i = 0; i < 6; ++i) {
        size_t comma = s.find(',', from);
        // A comma must follow the first five numbers and must not follow the sixth. "1,2,3" fails
        // at i = 2, where no comma is found; a list of seven fails at i = 5, where one still is.
        if ((comma == std::string::npos) != (i == 5)) return false;
        if (!parseNumber(s.substr(from, comma == std::string::npos ? std::string::npos : comma - from), v[i]))
            return false;
        // After the sixth number comma is npos and this sum wraps to 0, which has no effect
        // because the loop ends there.
        from = comma + 1;
    }
    // The corners may come in any order, since the bounds are sorted axis by axis: 10,0,5,0,20,-5
    // gives lo (0,0,-5) and hi (10,20,5). A box of no thickness on an axis is accepted.
    lo = {std::min(v[0], v[3]), std::min(v[1], v[4]), std::min(v[2], v[5])};
    hi = {std::max(v[0], v[3]), std::max(v[1], v[4]), std::max(v[2], v[5])};
    return true;
}

}  // namespace

// The defaults quoted here are plain text. The 0.001 of --tolerance repeats the initial value of
// ReportCommand::tolerance, so the two must be changed together, and the exit statuses likewise
// follow the kReport constants.
const char* reportUsage() {
    return "usage: zeftran-report FILE.apt|FILE.inc [options] [-- ZEFTRAN-SWITCHES]\n"
           "       zeftran-report --compare OLD NEW [--tolerance T] [--json] [-- ZEFTRAN-SWITCHES]\n"
           "Reports machining time, travel, extents and tools of a toolpath, and checks it.\n"
           "An INC file is translated in memory as zeftran would translate it, with the\n"
           "switches after \"--\" and the precisions zeftran remembers. Positions are taken\n"
           "through each MCS frame to world coordinates, as zeftran's -W writes them.\n"
           "  --json                  the report as JSON (schema zeftran-report/1)\n"
           "  --check                 only the checks; exit status 1 when one fails\n"
           "  -o, --output FILE       write the report to FILE (replaced whole or not at\n"
           "                          all) instead of the standard output\n"
           "  --in-place              where FILE exists and no temporary file can be\n"
           "                          made beside it, write it in place\n"
           "  --clearance Z           rapids may not move in XY below Z (default: the\n"
           "                          lowest Z of the rapids in XY before the first cut)\n"
           "  --envelope X0,Y0,Z0,X1,Y1,Z1\n"
           "                          every point must lie inside this box\n"
           "  --local                 positions as written, each in its MCS frame (for a\n"
           "                          file written with -W, whose positions are world)\n"
           "  --compare OLD NEW       compare two programs; exit status 1 when they differ\n"
           "                          beyond the tolerance (schema zeftran-compare/1)\n"
           "  --tolerance T           the largest difference of two numbers that is none\n"
           "                          (default 0.001)\n"
           "  --rapid-rate R          rapid traverse in the file's units per minute\n"
           "                          (default 10000 for MM, 400 for INCH)\n"
           "  --tool-change-time S    seconds per tool change (default 10)\n"
           "  --arc-tolerance T       how far an arc's end may lie off its circle\n"
           "                          (default 0.01 for MM, 0.0005 for INCH)\n"
           "  --inc, --apt            read FILE as INC or APT whatever its name\n"
           "  -h, --help              this text\n"
           "  --version               the version\n"
           "Exit status: 0 reported (and, with --check, every check passed; with\n"
           "--compare, no difference); 1 a check failed with --check, the programs differ\n"
           "with --compare, or an input cannot be read; 2 wrong arguments.\n";
}

// Problems are not printed here but left in c.error, which main turns into exit status 2. main
// looks at help and version before the error, so "--help --foo" still prints the help, while
// "--foo --help" stops at --foo and is an error.
ReportCommand parseReportArguments(const std::vector<std::string>& args) {
    ReportCommand c;
    bool forced = false;
    std::vector<std::string> inputs;
    // Reads the number after an option and moves the caller's index past it, so the loop does not
    // take the value for an argument of its own. That is why "--tolerance -1" is reported as a bad
    // number and not as an unknown option.
    auto value = [&](size_t& i, const std::string& name, double& out) {
        if (i + 1 >= args.size()) {
            c.error = name + " needs a value";
            return;
        }
        const std::string& v = args[++i];
        if (!parsePositive(v, out)) c.error = name + " takes a number of 0 or more, not " + v;
    };
    // The loop ends at the first error, so the message that reaches the user is about the leftmost
    // bad argument and is not overwritten by a later one.
    for (size_t i = 0; i < args.size() && c.error.empty(); ++i) {
        const std::string& a = args[i];
        if (a == "--") {
            // What follows "--" is copied without being looked at, so a "--json" there is a switch
            // for zeftran. The + 1 skips the "--" itself; when it is the last argument the list is
            // empty.
            c.switches.assign(args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end());
            break;
        } else if (a == "-h" || a == "--help") {
            c.help = true;
        } else if (a == "--version") {
            c.version = true;
        } else if (a == "--json") {
            c.json = true;
        } else if (a == "--check") {
            c.check = true;
        } else if (a == "-o" || a == "--output") {
            // The next argument is taken as the file name whatever it looks like, even when it
            // begins with a dash.
            if (i + 1 >= args.size()) c.error = a + " needs a value";
            else c.output = args[++i];
        } else if (a == "--in-place") {
            c.inPlace = files::InPlace::Allow;
        } else if (a == "--inc" || a == "--apt") {
            // When both are given the later one wins. `forced` records that one was given, because
            // inc == false alone cannot tell --apt from no option.
            c.inc = a == "--inc";
            forced = true;
        } else if (a == "--rapid-rate") {
            value(i, a, c.options.rapidRate);
        } else if (a == "--tool-change-time") {
            value(i, a, c.options.toolChangeSeconds);
        } else if (a == "--arc-tolerance") {
            value(i, a, c.options.arcTolerance);
        } else if (a == "--tolerance") {
            value(i, a, c.tolerance);
        } else if (a == "--clearance") {
            // Read with parseNumber and not through value(), because a clearance height may be
            // negative. In the message args[i] is already the value, as the index was advanced in
            // the test before it.
            if (i + 1 >= args.size()) c.error = a + " needs a value";
            else if (!parseNumber(args[++i], c.options.clearance)) c.error = a + " takes a number, not " + args[i];
        } else if (a == "--envelope") {
            if (i + 1 >= args.size()) c.error = a + " needs a value";
            else if (!parseBox(args[++i], c.options.envelopeMin, c.options.envelopeMax))
                c.error = a + " takes six numbers X0,Y0,Z0,X1,Y1,Z1, not " + args[i];
            else c.options.hasEnvelope = true;
        } else if (a == "--local") {
            c.options.localFrames = true;
        } else if (a == "--compare") {
            c.compare = true;
        } else if (a.size() > 1 && a[0] == '-') {
            c.error = "unknown option " + a + " (zeftran's own switches go after \"--\")";
        } else {
            // A lone "-" also ends up here as a file name, because the option test asks for more
            // than one character.
            inputs.push_back(a);
        }
    }
    if (!inputs.empty()) c.input = inputs[0];
    if (inputs.size() > 1) c.second = inputs[1];
    // Decided after the loop, when the names are known and --inc or --apt may have come after the
    // file. With either of them the one choice holds for both files of a comparison; without them
    // each name decides for itself, so an INC file can be compared with an APT file.
    c.inc = forced ? c.inc : endsWithNoCase(c.input, ".inc");
    c.secondInc = forced ? c.inc : endsWithNoCase(c.second, ".inc");
    // Skipped for --help and --version, which need no input file. The tests run from the number of
    // files to the combination of options and the first that applies gives the message. For a
    // comparison, switches are accepted as soon as one of the two files is INC.
    if (c.error.empty() && !c.help && !c.version) {
        if (c.compare && inputs.size() != 2) c.error = "--compare takes two files, OLD and NEW";
        else if (!c.compare && inputs.size() > 1) c.error = "more than one input file: " + inputs[0] + " and " + inputs[1];
        else if (c.input.empty()) c.error = "no input file";
        else if (c.compare && c.check) c.error = "--check and --compare do not go together";
        else if (!c.inc && !c.secondInc && !c.switches.empty()) c.error = "zeftran switches apply to an INC input only";
    }
    return c;
}

namespace {

// One input, APT or INC translated in memory; `inc` is set for an INC input.
std::unique_ptr<apt::ByteSource> openInput(const std::string& path, bool isInc, const ReportCommand& command,
                                           IncSource*& inc, bool& world, std::string& error) {
    // The remembered options are read for an INC input only.
    const TranslatorOptions options = isInc ? toolTranslatorOptions(path, command.switches) : TranslatorOptions{};
    // Stays false for an APT file, where nothing here tells how its positions were written; there
    // the user has to say so with --local.
    world = isInc && options.worldCoordinates != 0;
    return openToolpath(path, isInc, options, inc, error);
}

// The text to the output file (-o), replaced whole, or to `out`.
bool writeText(const ReportCommand& command, const std::string& text, std::FILE* out, std::FILE* err) {
    // A FileError that converts to true means failure, hence the negated result.
    if (!command.output.empty()) {
        const files::FileError failed = files::writeWholeFile(command.output, text, command.inPlace);
        if (failed) std::fprintf(err, "zeftran-report: %s\n", files::describe(failed, command.output).c_str());
        return !failed;
    }
    // Output to a stream is buffered, so a full disk may show no sooner than at the flush.
    // Flushing here lets the failure reach the exit status, and ferror also catches a write that
    // failed before it.
    std::fputs(text.c_str(), out);
    if (std::fflush(out) != 0 || std::ferror(out)) {
        std::fprintf(err, "zeftran-report: cannot write the report\n");
        return false;
    }
    return true;
}

// Opens both programs, compares them, adds translation failures to the report of their side and
// then writes the result. oldInc and newInc are plain pointers that nothing here deletes; they are
// used while the two sources are still held.
int runCompare(const ReportCommand& command, std::FILE* out, std::FILE* err) {
    std::string error;
    IncSource *oldInc = nullptr, *newInc = nullptr;
    bool oldWorld = false, newWorld = false;
    auto oldSource = openInput(command.input, command.inc, command, oldInc, oldWorld, error);
    std::unique_ptr<apt::ByteSource> newSource;
    // Tried only after the old file has opened, so `error` still holds the message of the first
    // failure.
    if (oldSource) newSource = openInput(command.second, command.secondInc, command, newInc, newWorld, error);
    if (!oldSource || !newSource) {
        std::fprintf(err, "zeftran-report: %s\n", error.c_str());
        return kReportFailed;
    }
    CompareOptions options;
    options.tolerance = command.tolerance;
    options.report = command.options;
    // A translation with -W writes world positions already.
    if (oldWorld || newWorld) options.report.localFrames = true;
    Comparison c;
    c.oldFile = command.input;
    c.newFile = command.second;
    if (!compareToolpaths(*oldSource, *newSource, options, c, error)) {
        std::fprintf(err, "zeftran-report: %s\n", error.c_str());
        return kReportFailed;
    }
    // finish() is asked after the comparison has read the sources, and an empty text means no
    // failure. The pointers in the pairs lead into c, so a failure has to be added before c is
    // formatted below.
    for (auto [inc, report] : {std::pair{oldInc, &c.oldReport}, std::pair{newInc, &c.newReport}}) {
        std::string failure = inc ? inc->finish() : std::string();
        if (!failure.empty()) report->addTranslationFailure(failure);
    }
    std::string text;
    if (command.json) {
        // Statements of the files that are not UTF-8: their bytes as U+FFFD.
        const nlohmann::ordered_json j = comparisonJson(c);
        bool replaced = false;
        text = jsonText(j, replaced);
        if (replaced) std::fprintf(err, "zeftran-report: text that is not UTF-8 is written with U+FFFD\n");
    } else {
        text = formatComparison(c);
    }
    if (!writeText(command, text, out, err)) return kReportFailed;
    // A difference gives the same status as an unreadable input, but by this point the comparison
    // has been written.
    return c.differs() ? kReportFailed : kReportOk;
}

}  // namespace

int runReport(const ReportCommand& command, std::FILE* out, std::FILE* err) {
    if (command.compare) return runCompare(command, out, err);
    std::string error;
    IncSource* inc = nullptr;
    bool world = false;
    std::unique_ptr<apt::ByteSource> source = openInput(command.input, command.inc, command, inc, world, error);
    if (!source) {
        std::fprintf(err, "zeftran-report: %s\n", error.c_str());
        return kReportFailed;
    }
    // A copy, because the command is const and the frame setting may have to change for this
    // input.
    ReportOptions options = command.options;
    // A translation with -W writes world positions already.
    if (world) options.localFrames = true;
    ToolpathReport report;
    if (!reportToolpath(*source, options, report, error)) {
        std::fprintf(err, "zeftran-report: %s: %s\n", command.input.c_str(), error.c_str());
        return kReportFailed;
    }
    report.file = command.input;
    // Asked after the report has read the source. A failure does not end the run: it becomes part
    // of the report, which covers the toolpath up to that point.
    std::string failure = inc ? inc->finish() : std::string();
    if (!failure.empty()) {
        // The translation stopped: what zeftran would have written ends there.
        report.addTranslationFailure(failure);
    }
    std::string text;
    // --json wins over --check in the choice of text: together they give the JSON report, and
    // --check then affects just the exit status.
    if (command.json) text = reportJsonText(report);
    else text = command.check ? formatChecks(report) : formatReport(report);
    if (!writeText(command, text, out, err)) return kReportFailed;
    // Without --check a failed check is reported but the status remains 0.
    return command.check && !report.passed() ? kReportFailed : kReportOk;
}

}  // namespace zeftran::report
