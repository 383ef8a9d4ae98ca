// The command line of zeftran-report: arguments to options, and the run.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "files/ReplaceFile.h"
#include "report/ToolpathReport.h"

namespace zeftran::report {

struct ReportCommand {
    std::string input;
    bool json = false, check = false, help = false, version = false;
    bool inc = false;                   // translate the input as an INC file first
    std::vector<std::string> switches;  // zeftran's own, after "--"
    ReportOptions options;
    std::string output;  // -o: the file to write, replaced whole; empty: the standard output
    files::InPlace inPlace = files::InPlace::Refuse;  // --in-place
    // --compare OLD NEW: `input` is OLD, `second` NEW (each INC or APT by
    // its name, or as --inc and --apt say).
    bool compare = false;
    std::string second;
    bool secondInc = false;
    double tolerance = 0.001;
    std::string error;  // set when the arguments are unusable (exit status 2)
};

ReportCommand parseReportArguments(const std::vector<std::string>& args);
const char* reportUsage();

constexpr int kReportOk = 0;
constexpr int kReportFailed = 1;  // a check failed (--check), the programs differ beyond the
                                  // tolerance (--compare), or an input cannot be read
constexpr int kReportUsage = 2;

// Reads the input and writes the report to the output file or `out`,
// messages to `err`.
int runReport(const ReportCommand& command, std::FILE* out, std::FILE* err);

}  // namespace zeftran::report
