// The report as plain text for people and as JSON for scripts (the schema is
// docs/zeftran-report.schema.json).
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "report/ToolpathReport.h"

namespace zeftran::report {

// The version of the JSON layout, written as "schema".
constexpr const char* kJsonSchema = "zeftran-report/1";

std::string formatReport(const ToolpathReport& report);
// Only the checks, as --check prints them.
std::string formatChecks(const ToolpathReport& report);
nlohmann::ordered_json reportJson(const ToolpathReport& report);
// The JSON text, indented, with a line end. Bytes of the file that are not
// UTF-8 become U+FFFD, and "invalid_utf8_replaced" says so.
std::string reportJsonText(const ToolpathReport& report);
// Any of the tools' JSON so: indented, with a line end, text that is not
// UTF-8 as U+FFFD (`replaced` then true).
std::string jsonText(const nlohmann::ordered_json& j, bool& replaced);

}  // namespace zeftran::report
