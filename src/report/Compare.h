// Two toolpaths side by side: statement differences within a tolerance, the
// changed tools, feeds and spindle speeds, the time per tool and per
// operation, and the largest geometric deviation between the two paths. Both
// files stream through in step, so memory stays bounded.
#pragma once

#include <cstddef>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "report/ToolpathReport.h"
#include "toolpath/AptReader.h"

namespace zeftran::report {

struct CompareOptions {
    // The largest difference of two numbers, in the files' units, that is
    // no difference.
    double tolerance = 0.001;
    ReportOptions report;  // for the times and the paths of both files
};

// Statements are paired in order, comments left out; where one file has
// statements the other has not, the pairing finds where they meet again
// within a few statements, and those in between are each file's own (the
// other line 0).
struct StatementDifference {
    size_t oldLine = 0, newLine = 0;  // 0: the file has no statement there
    std::string oldText, newText;     // shortened
};

struct DifferenceList {
    size_t count = 0;
    std::vector<StatementDifference> examples;  // at most kExamplesPerCheck
};

struct TimeDifference {
    std::string oldName, newName;  // "T1", "OPERTN/1,-1,-1"; empty where one file has none
    double oldSeconds = apt::kNaN, newSeconds = apt::kNaN;
};

struct Comparison {
    std::string oldFile, newFile;
    double tolerance = 0.0;
    size_t oldStatements = 0, newStatements = 0;
    DifferenceList statements;  // other than the three below
    DifferenceList tools;       // LOADTL, TURRET, CUTTER
    DifferenceList feeds;       // FEDRAT
    DifferenceList spindles;    // SPINDL
    TimeDifference total;
    std::vector<TimeDifference> toolTimes, operationTimes;
    // The path's points (segment ends, hole bottoms) of paired statements,
    // paired in order, and the pair that lies farthest apart; the points of a
    // statement only one file has are its own.
    size_t pairedPoints = 0, oldOnly = 0, newOnly = 0;
    double deviation = 0.0;
    size_t deviationOldLine = 0, deviationNewLine = 0;
    apt::Vec3 deviationOld, deviationNew;
    ToolpathReport oldReport, newReport;
    // Beyond the tolerance: a statement, tool, feed or spindle speed differs,
    // the paths deviate, or one has points the other has not.
    bool differs() const;
};

// Reads both sources to their ends. False with `error` only when one cannot
// be read at all.
bool compareToolpaths(apt::ByteSource& oldSource, apt::ByteSource& newSource, const CompareOptions& options,
                      Comparison& result, std::string& error);

std::string formatComparison(const Comparison& c);
nlohmann::ordered_json comparisonJson(const Comparison& c);

// The version of the JSON layout, written as "schema".
constexpr const char* kCompareJsonSchema = "zeftran-compare/1";

}  // namespace zeftran::report
