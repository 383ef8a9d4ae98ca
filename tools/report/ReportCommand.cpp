// Argument parsing and the run of zeftran-report.
#include "ReportCommand.h"

#include <charconv>
#include <memory>

#include "app/ToolOptions.h"
#include "report/IncSource.h"
#include "report/ReportFormat.h"

namespace zeftran::report {

namespace {

bool parsePositive(const std::string& s, double& out) {
    double v = 0.0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || p != s.data() + s.size() || !(v >= 0.0) || !std::isfinite(v)) return false;
    out = v;
    return true;
}

bool endsWithNoCase(const std::string& s, std::string_view suffix) {
    return s.size() >= suffix.size() && apt::equalsWord(std::string_view(s).substr(s.size() - suffix.size()), suffix);
}

}  // namespace

const char* reportUsage() {
    return "usage: zeftran-report FILE.apt|FILE.inc [options] [-- ZEFTRAN-SWITCHES]\n"
           "Reports machining time, travel, extents and tools of a toolpath, and checks it.\n"
           "An INC file is translated in memory as zeftran would translate it, with the\n"
           "switches after \"--\" and the precisions zeftran remembers.\n"
           "  --json                  the report as JSON (schema zeftran-report/1)\n"
           "  --check                 only the checks; exit status 1 when one fails\n"
           "  -o, --output FILE       write the report to FILE (replaced whole or not at\n"
           "                          all) instead of the standard output\n"
           "  --in-place              where FILE exists and no temporary file can be\n"
           "                          made beside it, write it in place\n"
           "  --rapid-rate R          rapid traverse in the file's units per minute\n"
           "                          (default 10000 for MM, 400 for INCH)\n"
           "  --tool-change-time S    seconds per tool change (default 10)\n"
           "  --arc-tolerance T       how far an arc's end may lie off its circle\n"
           "                          (default 0.01 for MM, 0.0005 for INCH)\n"
           "  --inc, --apt            read FILE as INC or APT whatever its name\n"
           "  -h, --help              this text\n"
           "  --version               the version\n"
           "Exit status: 0 reported (and, with --check, every check passed); 1 a check\n"
           "failed with --check, or the input cannot be read; 2 wrong arguments.\n";
}

ReportCommand parseReportArguments(const std::vector<std::string>& args) {
    ReportCommand c;
    bool forced = false;
    auto value = [&](size_t& i, const std::string& name, double& out) {
        if (i + 1 >= args.size()) {
            c.error = name + " needs a value";
            return;
        }
        const std::string& v = args[++i];
        if (!parsePositive(v, out)) c.error = name + " takes a number of 0 or more, not " + v;
    };
    for (size_t i = 0; i < args.size() && c.error.empty(); ++i) {
        const std::string& a = args[i];
        if (a == "--") {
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
            if (i + 1 >= args.size()) c.error = a + " needs a value";
            else c.output = args[++i];
        } else if (a == "--in-place") {
            c.inPlace = files::InPlace::Allow;
        } else if (a == "--inc" || a == "--apt") {
            c.inc = a == "--inc";
            forced = true;
        } else if (a == "--rapid-rate") {
            value(i, a, c.options.rapidRate);
        } else if (a == "--tool-change-time") {
            value(i, a, c.options.toolChangeSeconds);
        } else if (a == "--arc-tolerance") {
            value(i, a, c.options.arcTolerance);
        } else if (a.size() > 1 && a[0] == '-') {
            c.error = "unknown option " + a + " (zeftran's own switches go after \"--\")";
        } else if (c.input.empty()) {
            c.input = a;
        } else {
            c.error = "more than one input file: " + c.input + " and " + a;
        }
    }
    if (!forced) c.inc = endsWithNoCase(c.input, ".inc");
    if (c.error.empty() && !c.help && !c.version) {
        if (c.input.empty()) c.error = "no input file";
        else if (!c.inc && !c.switches.empty()) c.error = "zeftran switches apply to an INC input only";
    }
    return c;
}

int runReport(const ReportCommand& command, std::FILE* out, std::FILE* err) {
    std::string error;
    std::unique_ptr<apt::ByteSource> source;
    IncSource* inc = nullptr;
    if (command.inc) {
        auto s = IncSource::open(toolTranslatorOptions(command.input, command.switches), error);
        inc = s.get();
        source = std::move(s);
    } else {
        source = apt::FileSource::open(command.input, error);
    }
    if (!source) {
        std::fprintf(err, "zeftran-report: %s\n", error.c_str());
        return kReportFailed;
    }
    ToolpathReport report;
    if (!reportToolpath(*source, command.options, report, error)) {
        std::fprintf(err, "zeftran-report: %s: %s\n", command.input.c_str(), error.c_str());
        return kReportFailed;
    }
    report.file = command.input;
    std::string failure = inc ? inc->finish() : std::string();
    if (!failure.empty()) {
        // The translation stopped: what zeftran would have written ends there.
        CheckResult& c = report.checks[kRead];
        ++c.count;
        c.findings.insert(c.findings.begin(), Finding{report.summary.lastStatementLine, "", "zeftran: " + failure});
        report.complete = false;
    }
    std::string text;
    if (command.json) text = reportJsonText(report);
    else text = command.check ? formatChecks(report) : formatReport(report);
    if (!command.output.empty()) {
        if (const files::FileError failed = files::writeWholeFile(command.output, text, command.inPlace)) {
            std::fprintf(err, "zeftran-report: %s\n", files::describe(failed, command.output).c_str());
            return kReportFailed;
        }
        return command.check && !report.passed() ? kReportFailed : kReportOk;
    }
    std::fputs(text.c_str(), out);
    if (std::fflush(out) != 0 || std::ferror(out)) {
        std::fprintf(err, "zeftran-report: cannot write the report\n");
        return kReportFailed;
    }
    return command.check && !report.passed() ? kReportFailed : kReportOk;
}

}  // namespace zeftran::report
