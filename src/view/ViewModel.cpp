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
    // Without this test a NaN would pass through the clamp, and turning it into an int is
    // undefined. An infinite component also gives 0, not 127.
    if (!std::isfinite(v)) return 0;
    const double x = std::clamp(v, -1.0, 1.0) * 127.0;
    const double a = std::fabs(x);
    // The cast drops the fraction, which is then tested by itself. For v = -0.7071, x is -89.80, a
    // is 89.80 and i is 89; the remaining 0.80 lifts i to 90 and the sign makes it -90.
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

// The upper bound picks the last of several vertices reached at the same moment: with elapsed 0,
// 2, 2, 5, the time 2 gives vertex 2. The argument is narrowed to float to be compared at the
// stored precision.
size_t ViewModel::vertexAtTime(double seconds) const {
    auto it = std::upper_bound(elapsed.begin(), elapsed.end(), static_cast<float>(seconds));
    return it == elapsed.begin() ? 0 : static_cast<size_t>(it - elapsed.begin()) - 1;
}

// The binary search relies on pauses being sorted by vertex with one entry for each, as
// ViewModelBuilder::pause leaves them. A vertex reached at 10 s with a pause of 6 s starts its
// next piece at 16 s.
double ViewModel::pieceStart(size_t i) const {
    auto it = std::lower_bound(pauses.begin(), pauses.end(), i,
                               [](const std::pair<uint32_t, float>& p, size_t v) { return p.first < v; });
    return static_cast<double>(elapsed[i]) + (it != pauses.end() && it->first == i ? it->second : 0.0);
}

void ViewModelBuilder::pause(double after) {
    const double paused = after - previousTime_;
    // Moved on even when no pause is recorded below. Otherwise add() would count the standing time
    // into the next piece.
    previousTime_ = after;
    // Written as a negated comparison so that a NaN, which now() gives without a clock, also ends
    // here. Before the first vertex there is nothing to hang a pause on; the first vertex then
    // simply gets a later time.
    if (model_.vertices.empty() || !(paused > 0.0) || model_.vertices.size() > UINT32_MAX) return;
    const auto at = static_cast<uint32_t>(model_.vertices.size() - 1);
    // A tool change and a dwell at the same point are summed into one entry, which keeps the
    // vertex numbers strictly rising.
    if (!model_.pauses.empty() && model_.pauses.back().first == at)
        model_.pauses.back().second += static_cast<float>(paused);
    else
        model_.pauses.emplace_back(at, static_cast<float>(paused));
}

double ViewModelBuilder::now() const {
    return clock_ ? clock_->report().total.seconds() : std::numeric_limits<double>::quiet_NaN();
}

uint16_t ViewModelBuilder::feedRow(double feed) {
    if (!std::isfinite(feed)) return 0;
    // Consecutive segments mostly share a feed, so the last answer spares the linear search.
    // lastFeed_ starts as NaN, which equals nothing, so the first call goes on to search.
    if (feed == lastFeed_) return lastFeedRow_;
    std::vector<float>& feeds = model_.feeds;
    const auto f = static_cast<float>(feed);
    // Row 0 holds the NaN that stands for no feed, so the search starts after it.
    auto it = std::find(feeds.begin() + 1, feeds.end(), f);
    if (it == feeds.end()) {
        if (feeds.size() > 65535) return 0;  // more feeds than rows: shown as none
        feeds.push_back(f);
        it = feeds.end() - 1;
    }
    lastFeed_ = feed;
    lastFeedRow_ = static_cast<uint16_t>(it - feeds.begin());
    return lastFeedRow_;
}

// Adds one entry to vertices and one to elapsed, so that one index serves both. The position is
// also kept in double precision, because add() compares it exactly with the next segment's start.
void ViewModelBuilder::addVertex(apt::Vec3 p, const apt::Segment& s, uint8_t flags, double elapsed) {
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
    if (s.type == apt::SegmentType::Line && s.rapid) flags |= Vertex::kRapid;
    v.flags = flags;
    v.tool = static_cast<uint16_t>(std::clamp(s.tool, 0, 65535));
    // Rapid vertices stay on feed row 0. A hole's own cycle feed goes before the feed in the
    // segment's state.
    if (!(flags & Vertex::kRapid))
        v.feed = feedRow(s.type == apt::SegmentType::Hole && std::isfinite(s.cycleFeed) ? s.cycleFeed : s.state.feed);
    v.line = static_cast<uint32_t>(std::min<size_t>(s.line, UINT32_MAX));
    model_.elapsed.push_back(static_cast<float>(elapsed));
    previous_ = p;
    havePrevious_ = true;
}

void ViewModelBuilder::addRun(const apt::Vec3* points, const uint8_t* flags, size_t n, const apt::Segment& s,
                              double before, double after, const double* seconds) {
    // Each piece's own time where it is known, else shares by length.
    double total = 0.0, run = 0.0;
    bool timed = seconds != nullptr;
    // One missing or negative time rejects the whole set, since seconds and lengths cannot be
    // added into one total.
    for (size_t k = 0; timed && k < n; ++k) timed = std::isfinite(seconds[k]) && seconds[k] >= 0.0;
    const apt::Vec3 at = previous_;
    auto weight = [&](size_t k) { return timed ? seconds[k] : apt::length(points[k] - (k ? points[k - 1] : at)); };
    for (size_t k = 0; k < n; ++k) total += weight(k);
    for (size_t k = 0; k < n; ++k) {
        run += weight(k);
        // With pieces of 30 and 10 between 100 s and 108 s, the first ends at 106 s. If the total
        // is zero, the pieces share the time evenly by count.
        const double share = total > 0.0 && std::isfinite(total) ? run / total : double(k + 1) / double(n);
        addVertex(points[k], s, flags[k], k + 1 == n ? after : before + (after - before) * share);
    }
}

void ViewModelBuilder::add(const apt::Segment& s, double after) {
    ++model_.totals.moves;
    // The report has counted the segment: its time runs from the time before.
    const double before = previousTime_;
    previousTime_ = after;
    // The comparison is exact: on a match the last vertex serves as the start, and otherwise an
    // unjoined vertex is added, so no line is drawn across the gap.
    const bool continues = havePrevious_ && previous_.x == s.start.x &&
                           previous_.y == s.start.y && previous_.z == s.start.z;
    if (s.type == apt::SegmentType::Hole) {
        // From the clearance point down at rapid to the top, at feed to
        // depth, and back to the clearance point.
        ++model_.totals.holes;
        if (!continues) addVertex(s.start, s, Vertex::kHole | Vertex::kRapid, before);
        constexpr uint8_t j = Vertex::kJoined | Vertex::kHole;
        const apt::Vec3 points[] = {s.top, s.bottom, s.start};
        const uint8_t flags[] = {j | Vertex::kRapid, j | Vertex::kMark,
                                 static_cast<uint8_t>(s.feedOut ? j : j | Vertex::kRapid)};
        // The rapids at the report's rapid rate; the feed, the pecks and the
        // dwell take the rest of the hole's time.
        const double rapid = clock_ ? clock_->report().options.rapidRate / 60.0 : 0.0;
        const double depth = apt::length(s.bottom - s.top), out = apt::length(s.start - s.bottom);
        // With rapid 100 per second, 50 down to the top, 20 deep, 70 back and 10 s in all, the
        // rapids take 0.5 and 0.7 s and the feed gets 8.8 s. If the tool feeds out, 9.5 s is split
        // 20 to 70. A rapid of zero makes these values meaningless, and addRun is then given none.
        double seconds[3] = {apt::length(s.top - s.start) / rapid, NAN, s.feedOut ? NAN : out / rapid};
        const double rest = (after - before) - seconds[0] - (s.feedOut ? 0.0 : seconds[2]);
        seconds[1] = s.feedOut && depth + out > 0.0 ? rest * depth / (depth + out) : rest;
        if (s.feedOut) seconds[2] = rest - seconds[1];
        addRun(points, flags, 3, s, before, after, rapid > 0.0 ? seconds : nullptr);
        return;
    }
    if (s.type == apt::SegmentType::Thread) {
        // The crest, then the root inside (OUT) or outside (IN) it, closed.
        const apt::Vec3 in{s.inward ? s.threadDepth : -s.threadDepth, 0.0, 0.0};
        constexpr uint8_t j = Vertex::kJoined | Vertex::kThread;
        if (!continues) addVertex(s.start, s, Vertex::kThread, before);
        // The run closes at s.start, so that is the position the next segment's start is compared
        // with.
        const apt::Vec3 points[] = {s.end, s.end + in, s.start + in, s.start};
        const uint8_t flags[] = {j, j, j, j};
        addRun(points, flags, 4, s, before, after);
        return;
    }
    if (!continues) addVertex(s.start, s, 0, before);
    if (s.type == apt::SegmentType::Arc) {
        // Chords of at most 1/64 of a turn.
        const double steps = std::ceil(s.sweep / (std::numbers::pi / 32.0));
        // A sweep of 1 radian gives 10.19, rounded up to 11 chords. The limit of 256 is reached at
        // four full turns, after which the chords grow longer.
        const int n = std::isfinite(steps) ? std::clamp(static_cast<int>(steps), 1, 256) : 1;
        for (int k = 1; k < n; ++k)
            addVertex(s.arcPoint(s.sweep * k / n), s, Vertex::kJoined | Vertex::kArc,
                      before + (after - before) * k / n);
        // The end is taken from the segment, not computed from the sweep, so that rounding cannot
        // spoil the exact match with the next start.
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
    t.seconds = r.total.seconds();
    // The report's own counts: the checks made and those that failed.
    t.checks = r.checkedChecks();
    t.failedChecks = r.failedChecks();
    model_.findings.clear();
    for (const report::CheckResult& c : r.checks) {
        if (!c.checked) continue;
        for (const report::Finding& f : c.findings)
            model_.findings.push_back({c.id, c.title, f.line, f.statement, f.message});
    }
    // The stable sort keeps findings on the same line in the order of the checks.
    std::stable_sort(model_.findings.begin(), model_.findings.end(),
                     [](const FindingRow& a, const FindingRow& b) { return a.line < b.line; });
    model_.operations.clear();
    for (const report::OperationSummary& o : r.operations) {
        OperationRow row{o.operation.line, o.operation.text, {}, duration(o.totals.seconds())};
        // Here t is an index into the summary's tools and hides the totals above. An index outside
        // them becomes -1.
        for (int t : o.tools)
            row.tools.push_back(t >= 0 && static_cast<size_t>(t) < r.summary.tools.size() ? r.summary.tools[t].number : -1);
        model_.operations.push_back(std::move(row));
    }
    model_.tools.clear();
    for (size_t i = 0; i < r.summary.tools.size(); ++i) {
        const apt::Tool& tool = r.summary.tools[i];
        ToolRow row;
        row.number = tool.number;
        row.diameter = tool.diameter;
        row.cornerRadius = tool.cornerRadius;
        row.turret = tool.turret;
        row.description = !tool.description.empty() ? tool.description
                          : !tool.cutter.empty()    ? tool.cutter
                          : tool.turret             ? std::string("TURRET")
                                                    : std::string("—");
        if (i < r.tools.size()) row.time = duration(r.tools[i].totals.seconds());
        model_.tools.push_back(std::move(row));
        if (tool.turret) model_.lathe = true;
    }
    // Counted last, because the rows have just been rebuilt with zero pieces.
    for (const Vertex& v : model_.vertices)
        if (v.tool < model_.tools.size()) ++model_.tools[v.tool].pieces;
}

}  // namespace zeftran::view
