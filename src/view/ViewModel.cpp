// The viewer's toolpath model, built from the APT reader's segments.
#include "view/ViewModel.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace zeftran::view {

namespace {

// Rounded half away from zero, as std::lround, without the library call: the
// fraction of a value below 128 is exact.
int8_t axisComponent(double v) {
    if (!std::isfinite(v)) return 0;
    const double x = std::clamp(v, -1.0, 1.0) * 127.0;
    const double a = std::fabs(x);
    int i = static_cast<int>(a);
    if (a - i >= 0.5) ++i;
    return static_cast<int8_t>(x < 0.0 ? -i : i);
}

std::string duration(double seconds) {
    return std::isfinite(seconds) ? report::formatDuration(seconds) : std::string("—");
}

}  // namespace

size_t ViewModel::vertexAtLine(size_t line) const {
    auto it = std::upper_bound(vertices.begin(), vertices.end(), line,
                               [](size_t l, const Vertex& v) { return l < v.line; });
    if (it == vertices.begin()) return npos;
    // The first vertex of that statement.
    const uint32_t found = std::prev(it)->line;
    auto first = std::lower_bound(vertices.begin(), it, found,
                                  [](const Vertex& v, uint32_t l) { return v.line < l; });
    return static_cast<size_t>(first - vertices.begin());
}

std::pair<size_t, size_t> ViewModel::statementVertices(size_t i) const {
    size_t a = i, b = i;
    while (a > 0 && vertices[a - 1].line == vertices[i].line) --a;
    while (b + 1 < vertices.size() && vertices[b + 1].line == vertices[i].line) ++b;
    return {a, b};
}

double ViewModelBuilder::now() const {
    return clock_ ? clock_->report().total.seconds() : std::numeric_limits<double>::quiet_NaN();
}

void ViewModelBuilder::addVertex(apt::Vec3 p, const apt::Segment& s, uint8_t flags, double elapsed) {
    // Made where it stays: a vertex made aside and copied would be read in
    // wider loads than its fields were stored, which waits for the stores.
    Vertex& v = model_.vertices.emplace_back();
    v.x = static_cast<float>(p.x);
    v.y = static_cast<float>(p.y);
    v.z = static_cast<float>(p.z);
    if (s.hasAxis) {
        v.ax = axisComponent(s.axis.x);
        v.ay = axisComponent(s.axis.y);
        v.az = axisComponent(s.axis.z);
        flags |= Vertex::kHasAxis;
    }
    if (s.rapid) flags |= Vertex::kRapid;
    v.flags = flags;
    v.tool = static_cast<uint16_t>(std::clamp(s.tool, 0, 65535));
    v.line = static_cast<uint32_t>(std::min<size_t>(s.line, UINT32_MAX));
    model_.elapsed.push_back(static_cast<float>(elapsed));
    previous_ = p;
    havePrevious_ = true;
}

void ViewModelBuilder::add(const apt::Segment& s, double after) {
    ++model_.totals.moves;
    // The report has counted the segment: its time runs from the time before.
    const double before = previousTime_;
    previousTime_ = after;
    if (s.type == apt::SegmentType::Hole) {
        ++model_.totals.holes;
        addVertex(s.end, s, Vertex::kHole, after);
        return;
    }
    const bool continues = havePrevious_ && previous_.x == s.start.x &&
                           previous_.y == s.start.y && previous_.z == s.start.z;
    if (!continues) addVertex(s.start, s, 0, before);
    if (s.type == apt::SegmentType::Arc) {
        // Chords of at most 1/64 of a turn.
        const double steps = std::ceil(s.sweep / (std::numbers::pi / 32.0));
        const int n = std::isfinite(steps) ? std::clamp(static_cast<int>(steps), 1, 256) : 1;
        for (int k = 1; k < n; ++k)
            addVertex(s.arcPoint(s.sweep * k / n), s, Vertex::kJoined | Vertex::kArc,
                      before + (after - before) * k / n);
        addVertex(s.end, s, Vertex::kJoined | Vertex::kArc, after);
        return;
    }
    addVertex(s.end, s, Vertex::kJoined, after);
}

void ViewModelBuilder::finish(const report::ToolpathReport& r) {
    Totals& t = model_.totals;
    t.bounds = r.total.bounds;
    t.feedLength = r.total.feedLength;
    t.rapidLength = r.total.rapidLength;
    t.holes = r.total.holes;
    t.statements = r.summary.statements;
    t.units = r.summary.units;
    t.time = duration(r.total.seconds());
    // The report's own counts: the checks made and those that failed.
    const size_t failed = r.failedChecks(), checked = r.checkedChecks();
    t.checks = failed == 0 ? "kaikki " + std::to_string(checked) + " kunnossa"
                           : std::to_string(failed) + " / " + std::to_string(checked) + " ei kunnossa";
    t.findings.clear();
    for (const report::CheckResult& c : r.checks) {
        if (!c.checked || c.passed()) continue;
        if (!t.findings.empty()) t.findings += '\n';
        t.findings += std::string(c.id) + ": " + c.title + " (" + std::to_string(c.count) + ")";
        if (!c.findings.empty())
            t.findings += ", rivi " + std::to_string(c.findings.front().line) + ": " + c.findings.front().message;
    }
    model_.tools.clear();
    for (size_t i = 0; i < r.summary.tools.size(); ++i) {
        const apt::Tool& tool = r.summary.tools[i];
        ToolRow row;
        row.number = tool.number;
        row.diameter = tool.diameter;
        row.description = !tool.description.empty() ? tool.description
                          : !tool.cutter.empty()    ? tool.cutter
                          : tool.turret             ? std::string("TURRET")
                                                    : std::string("—");
        if (i < r.tools.size()) row.time = duration(r.tools[i].totals.seconds());
        model_.tools.push_back(std::move(row));
        if (tool.turret) model_.lathe = true;
    }
    for (const Vertex& v : model_.vertices)
        if (v.tool < model_.tools.size()) ++model_.tools[v.tool].pieces;
}

}  // namespace zeftran::view
