// Fuzz target: the toolpath report over arbitrary bytes read as an APT file,
// with options chosen from the input. Its text, its checks and its JSON are
// written; the JSON must parse, whatever bytes the file held, and say what
// the report says: the same checks, passed or not, and the same counts.
#include <limits>
#include <string>

#include "FuzzInput.h"
#include "report/ReportFormat.h"
#include "report/ToolpathReport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace zeftran;
    constexpr const char* kTarget = "report_fuzzer";
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    fuzz::Choices choose(fuzz::inputHash(data, size));
    static constexpr double kRates[] = {0.0, 1.0, 1e-300, 5000.0, std::numeric_limits<double>::max()};
    static constexpr double kTolerances[] = {0.0, 1e-12, 0.5, 1e300};
    report::ReportOptions options;
    options.rapidRate = kRates[choose.take(std::size(kRates))];
    options.toolChangeSeconds = kRates[choose.take(std::size(kRates))];
    options.arcTolerance = kTolerances[choose.take(std::size(kTolerances))];

    apt::MemorySource source(text);
    report::ToolpathReport report;
    std::string error;
    if (!report::reportToolpath(source, options, report, error)) return 0;
    report.file = "fuzz.apt";
    (void)report::formatReport(report);
    (void)report::formatChecks(report);

    const std::string json = report::reportJsonText(report);
    nlohmann::json parsed;
    try {
        parsed = nlohmann::json::parse(json);
    } catch (const nlohmann::json::exception& e) {
        fuzz::propertyFailed(kTarget, "the JSON does not parse", e.what());
    }
    const auto& results = parsed["checks"]["results"];
    if (parsed["checks"]["passed"] != report.passed() || results.size() != report::kChecks)
        fuzz::propertyFailed(kTarget, "the JSON's checks are not the report's");
    for (size_t i = 0; i < report::kChecks; ++i)
        if (results[i]["count"] != report.checks[i].count || results[i]["id"] != report.checks[i].id)
            fuzz::propertyFailed(kTarget, "a check of the JSON is not the report's", report.checks[i].id);
    if (parsed["statements"]["statements"] != report.summary.statements)
        fuzz::propertyFailed(kTarget, "the JSON counts other statements");
    return 0;
}
