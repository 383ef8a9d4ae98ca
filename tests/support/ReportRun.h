// Helpers of the report's tests: statements joined with CR LF, and the
// report of such a text.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "report/ToolpathReport.h"
#include "toolpath/AptReader.h"

namespace zeftran::test {

inline std::string crlf(const std::vector<std::string>& lines) {
    std::string t;
    for (const auto& l : lines) t += l + "\r\n";
    return t;
}

inline report::ToolpathReport reportOf(const std::vector<std::string>& lines, const report::ReportOptions& options = {}) {
    std::string text = crlf(lines);
    apt::MemorySource source(text);
    report::ToolpathReport r;
    std::string error;
    EXPECT_TRUE(report::reportToolpath(source, options, r, error)) << error;
    return r;
}

}  // namespace zeftran::test
