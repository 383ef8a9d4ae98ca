// Pieces the report's and the comparison's texts and JSON are made of: fixed
// numbers, the units' word, tool and operation names, numbers and points as
// JSON (null where not finite).
#pragma once

#include <charconv>
#include <cmath>
#include <string>

#include <nlohmann/json.hpp>

#include "report/ToolpathReport.h"

namespace zeftran::report {

// `v` with `decimals` decimals as printf's "%.*f" gives them; "-" where not finite.
inline std::string num(double v, int decimals = 3) {
    if (!std::isfinite(v)) return "-";
    char buf[400];
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
    return r.ec == std::errc() ? std::string(buf, r.ptr) : "-";
}

inline std::string unitWord(const ToolpathReport& r) {
    if (r.summary.units == "MM") return "mm";
    if (r.summary.units == "INCH") return "in";
    return r.summary.units.empty() ? "units" : r.summary.units;
}

// "T3" or "TURRET 3"; `none` without a tool.
inline std::string toolLabel(const apt::Tool& t, const char* none = "-") {
    if (t.number < 0) return none;
    return (t.turret ? "TURRET " : "T") + std::to_string(t.number);
}

inline std::string operationName(const apt::Operation& op) {
    return op.line == 0 ? std::string("(before the first OPERTN)") : op.text;
}

inline nlohmann::ordered_json number(double v) {
    return std::isfinite(v) ? nlohmann::ordered_json(v) : nlohmann::ordered_json(nullptr);
}

inline nlohmann::ordered_json point(apt::Vec3 p) { return nlohmann::ordered_json::array({number(p.x), number(p.y), number(p.z)}); }

}  // namespace zeftran::report
