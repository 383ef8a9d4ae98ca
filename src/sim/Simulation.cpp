// The simulation's run: the survey, the default stock and resolution, the
// segments of the toolpath turned into swept cutters, the batches, the
// findings and the comparison with the part.
#include "sim/Simulation.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <mutex>
#include <numbers>

namespace zeftran::sim {

namespace {

using apt::Segment;
using apt::SegmentType;
using apt::ToolpathSummary;

Vec3 normalized(Vec3 v) {
    double l = apt::length(v);
    return l > 0.0 ? (1.0 / l) * v : Vec3{0, 0, 1};
}

std::string shortNumber(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.4g", v);
    return buf;
}

// Boring and reaming cycles cut with the tool's own profile (a flat-bottomed
// bore for a flat cutter); the other cycles with a drill's 118° point.
bool cutsWithOwnProfile(const Segment& seg, const ToolpathSummary& summary) {
    if (seg.cycle < 0 || static_cast<size_t>(seg.cycle) >= summary.cycleWords.size()) return false;
    const std::string& w = summary.cycleWords[static_cast<size_t>(seg.cycle)];
    return w == "BORE" || w == "BKBORE" || w == "REAM";
}

// Reads statements into a builder, telling `before` of each one first.
bool readStatements(apt::ByteSource& source, apt::ToolpathBuilder& builder,
                    const std::function<void(const apt::Statement&)>& before, std::string& error) {
    apt::StatementReader reader(source);
    apt::Statement s;
    try {
        while (reader.next(s)) {
            before(s);
            if (!builder.add(s)) {
                error = "line " + std::to_string(builder.error()->line) + ": " + builder.error()->message;
                return false;
            }
        }
    } catch (const std::exception& e) {
        error = e.what();
        return false;
    }
    if (reader.error()) {
        error = "line " + std::to_string(reader.error()->line) + ": " + reader.error()->message;
        return false;
    }
    if (!builder.finish()) {
        error = "line " + std::to_string(builder.error()->line) + ": " + builder.error()->message;
        return false;
    }
    return true;
}

class SurveySink : public apt::ToolpathSink {
public:
    explicit SurveySink(Survey& s) : s_(s) {}
    void segment(const Segment& seg, const ToolpathSummary& summary) override {
        ++s_.segments;
        s_.lathe = summary.lathe;
        for (Vec3 p : {seg.start, seg.end})
            if (std::fabs(p.y) > 1e-9) s_.latheFlat = false;
        bool feed = seg.type != SegmentType::Line || !seg.rapid;
        if (!feed) return;
        if (!std::isfinite(s_.firstCutZ)) s_.firstCutZ = seg.type == SegmentType::Hole ? seg.top.z : seg.start.z;
        if (seg.type == SegmentType::Hole) {
            s_.feeds.add(seg.top);
            s_.feeds.add(seg.bottom);
        } else {
            s_.feeds.add(seg.start);
            s_.feeds.add(seg.end);
        }
        if (seg.type == SegmentType::Arc) {
            for (Vec3 dir : {Vec3{1, 0, 0}, Vec3{0, 1, 0}, Vec3{0, 0, 1}}) {
                double at[2];
                int n = seg.arcExtremes(dir, at);
                for (int k = 0; k < n; ++k) s_.feeds.add(seg.arcPoint(at[k]));
            }
        }
        if (seg.tool >= 0) {
            const apt::Tool& t = summary.tools[static_cast<size_t>(seg.tool)];
            double d = std::isfinite(t.diameter) ? t.diameter : 0.0;
            double r = std::isfinite(t.cornerRadius) ? t.cornerRadius : d / 2;
            s_.largestRadius = std::max(s_.largestRadius, d / 2);
            s_.largestNose = std::max(s_.largestNose, r);
            if (d > 0.0 && (s_.smallestDiameter == 0.0 || d < s_.smallestDiameter)) s_.smallestDiameter = d;
        }
    }

private:
    Survey& s_;
};

double arcRadius(const Segment& seg) { return std::max({seg.startRadius, seg.endRadius, 1e-9}); }

// The chords an arc is cut into, each within `tolerance` of it.
int chords(const Segment& seg, double tolerance) {
    const double step = 2.0 * std::acos(std::clamp(1.0 - tolerance / arcRadius(seg), -1.0, 1.0));
    return std::clamp(static_cast<int>(std::ceil(seg.sweep / std::max(step, 1e-6))), 1, 100000);
}

}  // namespace

const std::vector<std::string>& findingKinds() {
    static const std::vector<std::string> kinds = {"rapid_cut",      "spindle_off_cut", "no_feed_cut", "shank_contact",
                                                   "holder_contact", "below_floor",     "gouge",       "leftover"};
    return kinds;
}

bool SimResult::crashed() const {
    for (const SimFinding& f : findings)
        if (f.crash()) return true;
    return false;
}

bool surveyToolpath(apt::ByteSource& source, Survey& survey, std::string& error) {
    SurveySink sink(survey);
    apt::ToolpathBuilder builder(sink);
    return readStatements(source, builder, [](const apt::Statement&) {}, error);
}

bool fillStatements(apt::ByteSource& source, std::vector<SimFinding>& findings, std::string& error) {
    std::map<size_t, std::vector<SimFinding*>> wanted;
    for (SimFinding& f : findings)
        if (f.statement.empty() && f.line > 0) wanted[f.line].push_back(&f);
    if (wanted.empty()) return true;
    apt::StatementReader reader(source);
    apt::Statement s;
    try {
        while (reader.next(s)) {
            auto it = wanted.find(s.line);
            if (it == wanted.end()) continue;
            for (SimFinding* f : it->second) f->statement = std::string(s.text);
        }
    } catch (const std::exception& e) {
        error = e.what();
        return false;
    }
    return true;
}

// Turns segments into swept jobs.
class Simulator::Sink : public apt::ToolpathSink {
public:
    explicit Sink(Simulator& sim) : sim_(sim) {}
    const apt::Statement* current = nullptr;

    void segment(const Segment& seg, const ToolpathSummary& summary) override {
        ++sim_.result_.segments;
        if (sim_.lathe_) latheSegment(seg, summary);
        else millSegment(seg, summary);
        if (seg.type == SegmentType::Line || seg.type == SegmentType::Arc) axis_ = normalized(seg.axis);
        if (sim_.jobs_.size() + sim_.turns_.size() >= sim_.options_.batch) sim_.flush();
    }

private:
    struct Shape {
        double diameter = -1, corner = -1;
        std::string cutter;
        CutterShape shape;
        size_t use = 0;
    };

    Shape& shapeOf(int index, const ToolpathSummary& summary) {
        if (index < 0) index = -1;
        Shape& s = shapes_[index];
        const apt::Tool* t = index >= 0 ? &summary.tools[static_cast<size_t>(index)] : nullptr;
        double d = t && std::isfinite(t->diameter) ? t->diameter : 0.0;
        double r = t && std::isfinite(t->cornerRadius) ? t->cornerRadius : 0.0;
        std::string cutter = t ? t->cutter : std::string();
        if (s.diameter != d || s.corner != r || s.cutter != cutter) {
            int number = t ? t->number : -1;
            auto pieces = sim_.options_.tools.pieces.find(number);
            auto flute = sim_.options_.tools.flutes.find(number);
            s.shape = cutterShape(d, r, cutter, t ? t->length : apt::kNaN,
                                  pieces == sim_.options_.tools.pieces.end() ? nullptr : &pieces->second,
                                  flute == sim_.options_.tools.flutes.end() ? 0.0 : flute->second);
            bool first = s.diameter < 0;
            s.diameter = d;
            s.corner = r;
            s.cutter = cutter;
            if (first) {
                ToolUse use;
                use.number = number;
                use.cutter = cutter;
                const CutterShape& c = s.shape;
                if (sim_.lathe_) {
                    use.shape = "turning R" + shortNumber(noseOf(c));
                } else if (c.diameter <= 0.0) {
                    use.shape = "point (no CUTTER)";
                } else if (c.pointHeight > 0.0 || c.taper > 0.0) {
                    use.shape = "tapered D" + shortNumber(c.diameter);
                    if (c.pointHeight > 0.0)
                        use.shape += " point " + shortNumber(std::atan(c.pointHeight / (c.diameter / 2)) * 180 / std::numbers::pi) + "deg";
                    if (c.taper > 0.0) use.shape += " side " + shortNumber(std::atan(c.taper) * 180 / std::numbers::pi) + "deg";
                } else if (c.cornerRadius <= 0.0) {
                    use.shape = "flat D" + shortNumber(c.diameter);
                } else if (c.cornerRadius >= c.diameter / 2 - 1e-9) {
                    use.shape = "ball D" + shortNumber(c.diameter);
                } else {
                    use.shape = "bull nose D" + shortNumber(c.diameter) + " R" + shortNumber(c.cornerRadius);
                }
                if (!c.note.empty()) use.shape += " (" + c.note + ")";
                s.use = sim_.result_.tools.size();
                sim_.result_.tools.push_back(use);
            }
        }
        return s;
    }

    static double noseOf(const CutterShape& c) {
        if (c.cornerRadius > 0.0) return c.cornerRadius;
        if (c.diameter > 0.0) return c.diameter / 2;
        return 0.4;
    }

    size_t statementIndex() {
        if (!current) return 0;
        if (current->line != lastLine_ || sim_.statements_.empty()) {
            sim_.statements_.emplace_back(current->text);
            lastLine_ = current->line;
        }
        return sim_.statements_.size() - 1;
    }

    Pending pending(const Segment& seg, const Shape& s, bool rapid) {
        Pending p;
        p.line = static_cast<uint32_t>(seg.line);
        p.statement = statementIndex();
        p.toolUse = s.use;
        p.rapid = rapid;
        p.spindleOn = seg.state.spindleOn;
        p.feedOk = seg.state.feed > 0.0;
        return p;
    }

    static double minutes(const apt::MachineState& st, double length, double feedOverride = apt::kNaN,
                          bool perRevOverride = false) {
        double f = std::isfinite(feedOverride) ? feedOverride : st.feed;
        bool perRev = std::isfinite(feedOverride) ? perRevOverride : st.feedPerRev;
        if (perRev) f *= st.rpm;
        return f > 0.0 ? length / f : 0.0;
    }

    void addMill(Pending p, const Shape& s, Vec3 from, Vec3 to, Vec3 axis, bool drill = false) {
        SweepJob job;
        job.line = p.line;
        // A move whose reach lies wholly out of the material (in the air
        // above the stock) needs no primitives: the box of the whole tool
        // at both ends, a cell wider than any of them.
        const CutterShape& c = s.shape;
        double reach = std::max({c.fluteLength, 2.0 * c.cornerRadius, c.diameter, 1.0}), widest = std::max(c.cuttingRadius(), 1e-3);
        for (const AssemblyPiece& q : c.pieces) {
            reach += q.length;
            widest = std::max({widest, q.lowerDiameter / 2, q.upperDiameter / 2});
        }
        const double pad = widest + sim_.result_.resolution;
        Box whole;
        for (Vec3 e : {from, to}) {
            whole.add(e, pad);
            whole.add(e + reach * axis, pad);
        }
        if (sim_.mill_->mayReach(whole)) {
            if (drill) {
                drillPrimitives(s.shape, from, to, axis, job.cut);
            } else {
                // Material never lies outside the stock's box: the flutes
                // beyond its reach along the axis are left out (a long tool
                // tilted over thin stock sweeps far less: with the pieces
                // below, the five-axis bench INC file's first 1 785 segments
                // at 0.1 mm take 23 s instead of 75 s).
                CutterShape inside = c;
                inside.fluteLength = std::clamp(reachInStock(from, to, axis, c.cuttingRadius()), minimumFlutes(c), c.fluteLength);
                cuttingPrimitives(inside, from, axis, to - from, sim_.tolerance_, job.cut);
            }
            assemblyPrimitives(s.shape, from, axis, to - from, job.probe);
            for (const Primitive& q : job.cut) job.cutBox.add(q.box);
            for (const Primitive& q : job.probe) job.probeBox.add(q.box);
        }
        double side = std::sqrt(std::max(0.0, 1.0 - axis.z * axis.z)) * s.shape.diameter / 2;
        p.lowestZ = std::min(from.z, to.z) - side;
        p.at = to;
        sim_.jobs_.push_back(std::move(job));
        sim_.pending_.push_back(p);
    }

    // The height above the tip, along `axis`, beyond which no point of the
    // tool within `radius` of its axis lies in the stock's box, at either end
    // of the move or between (a slab at a time, its exit height being linear
    // in the move, so taken at the ends; then the nearest slab).
    double reachInStock(Vec3 from, Vec3 to, Vec3 axis, double radius) const {
        const Box& b = sim_.result_.stock;
        const double a[3] = {axis.x, axis.y, axis.z};
        double h = std::numeric_limits<double>::infinity();
        for (int k = 0; k < 3; ++k) {
            if (std::fabs(a[k]) < 1e-9) continue;
            const double across = radius * std::sqrt(std::max(0.0, 1.0 - a[k] * a[k]));
            const double bound = a[k] > 0.0 ? b.hi[k] + across : b.lo[k] - across;
            double exit = -std::numeric_limits<double>::infinity();
            for (Vec3 tip : {from, to}) exit = std::max(exit, (bound - (k == 0 ? tip.x : k == 1 ? tip.y : tip.z)) / a[k]);
            h = std::min(h, exit);
        }
        return h;
    }

    // The farthest from the tip any point of the tool that may meet material
    // lies: within the height of its highest point that may lie in the
    // stock's box, and the widest radius up to there.
    double farthestInStock(const CutterShape& c, Vec3 from, Vec3 to, Vec3 axis) const {
        double widest = c.cuttingRadius();
        double top = std::min(c.fluteLength, reachInStock(from, to, axis, widest));
        double bottom = c.fluteLength;
        for (const AssemblyPiece& q : c.pieces) {
            const double r = std::max(q.lowerDiameter, q.upperDiameter) / 2;
            const double h = reachInStock(from, to, axis, r);
            if (h > bottom) {
                top = std::min(h, bottom + q.length);
                widest = std::max(widest, r);
            }
            bottom += q.length;
        }
        return std::hypot(std::max(top, 0.0), widest);
    }

    // The shortest flutes that keep the cutter's form (its corner whole).
    static double minimumFlutes(const CutterShape& c) {
        return std::min(c.fluteLength, std::max(2.0 * c.cornerRadius, c.pointHeight) + 1e-3);
    }

    // A straight move whose tool axis turns from a0 to a1: pieces of a fixed
    // axis, each short enough that no point of the tool within the stock's
    // box strays from the interpolated pose by more than the tolerance.
    void millLine(const Segment& seg, const Shape& s, Vec3 from, Vec3 to, Vec3 a0, Vec3 a1, bool rapid) {
        double angle = std::acos(std::clamp(apt::dot(a0, a1), -1.0, 1.0));
        // Within the resolution at the farthest point of the tool that can
        // meet material: the flutes, and the shank and holder (their contact
        // findings) where they reach into the box; taken at the pieces' own
        // axes, and more pieces while they ask for more.
        auto axisAt = [&](int k, int n) { return normalized(a0 + ((k + 0.5) / n) * (a1 - a0)); };
        auto piecesFor = [&](double reach) {
            return std::clamp(static_cast<int>(std::ceil(angle * reach / (0.5 * sim_.result_.resolution))), 1, 10000);
        };
        int n = 1;
        if (angle > 1e-12) {
            n = piecesFor(std::max(farthestInStock(s.shape, from, to, a0), farthestInStock(s.shape, from, to, a1)));
            for (int round = 0; round < 4; ++round) {
                double reach = 0.0;
                for (int k = 0; k < n; ++k) reach = std::max(reach, farthestInStock(s.shape, from, to, axisAt(k, n)));
                if (piecesFor(reach) <= n) break;
                n = piecesFor(reach);
            }
        }
        double total = minutes(seg.state, apt::length(to - from));
        for (int k = 0; k < n; ++k) {
            double t0 = static_cast<double>(k) / n, t1 = static_cast<double>(k + 1) / n;
            Vec3 axis = axisAt(k, n);
            Pending p = pending(seg, s, rapid);
            p.minutes = total / n;
            addMill(p, s, from + t0 * (to - from), from + t1 * (to - from), axis);
        }
    }

    void millSegment(const Segment& seg, const ToolpathSummary& summary) {
        Shape& s = shapeOf(seg.tool, summary);
        ++sim_.result_.tools[s.use].moves;
        Vec3 axis = normalized(seg.axis);
        switch (seg.type) {
        case SegmentType::Line:
            millLine(seg, s, seg.start, seg.end, axis_, axis, seg.rapid);
            break;
        case SegmentType::Arc: {
            // Chords within a quarter of the resolution: the walls they leave
            // on the outside and the inside of the arc nearly cancel in volume.
            const int n = chords(seg, sim_.result_.resolution / 4);
            double total = minutes(seg.state, seg.sweep * arcRadius(seg));
            Vec3 prev = seg.start;
            for (int k = 1; k <= n; ++k) {
                Vec3 next = k == n ? seg.end : seg.arcPoint(seg.sweep * k / n);
                Pending p = pending(seg, s, false);
                p.minutes = total / n;
                addMill(p, s, prev, next, axis_);
                prev = next;
            }
            break;
        }
        case SegmentType::Hole: {
            Vec3 a = axis;
            const bool drill = !cutsWithOwnProfile(seg, summary);
            Pending p = pending(seg, s, true);
            addMill(p, s, seg.start, seg.top, a, drill);
            double depth = apt::dot(seg.top - seg.bottom, a);
            int pecks = seg.increment > 0.0 && depth > 0.0
                            ? std::clamp(static_cast<int>(std::ceil(depth / seg.increment - 1e-9)), 1, 10000)
                            : 1;
            Vec3 from = seg.top;
            for (int k = 1; k <= pecks; ++k) {
                Vec3 to = k == pecks ? seg.bottom : seg.top - (std::min(depth, k * seg.increment)) * a;
                Pending q = pending(seg, s, false);
                q.minutes = minutes(seg.state, apt::length(to - from), seg.cycleFeed, seg.cycleFeedPerRev);
                if (std::isfinite(seg.cycleFeed)) q.feedOk = seg.cycleFeed > 0.0;
                addMill(q, s, from, to, a, drill);
                from = to;
            }
            Pending back = pending(seg, s, !seg.feedOut);
            addMill(back, s, seg.bottom, seg.start, a, drill);
            break;
        }
        case SegmentType::Thread:
            sim_.result_.notes.push_back("line " + std::to_string(seg.line) +
                                         ": a thread in a milling program is not simulated");
            break;
        }
    }

    void addTurn(Pending p, Vec3 from, Vec3 to, double nose) {
        TurnJob job{from.z, from.x, to.z, to.x, nose};
        job.line = p.line;
        sim_.turns_.push_back(job);
        p.lowestZ = std::min(from.z, to.z);
        p.at = to;
        sim_.pending_.push_back(p);
    }

    void latheSegment(const Segment& seg, const ToolpathSummary& summary) {
        Shape& s = shapeOf(seg.tool, summary);
        ++sim_.result_.tools[s.use].moves;
        double nose = noseOf(s.shape);
        switch (seg.type) {
        case SegmentType::Line: {
            Pending p = pending(seg, s, seg.rapid);
            p.minutes = minutes(seg.state, apt::length(seg.end - seg.start));
            // A tool that drilled on the axis moves there as a drill, its tip
            // leading, not as a nose of its radius; so does any tool in the
            // rapid a cycle makes to its hole there.
            auto axial = axialTools_.find(seg.tool);
            const double half = sim_.result_.resolution / 2;
            const bool onAxis = std::fabs(seg.start.x) <= half && std::fabs(seg.end.x) <= half;
            if (onAxis && axial != axialTools_.end())
                addAxial(p, axial->second, seg.start.z, seg.end.z);
            else if (onAxis && seg.toHole)
                addAxial(p, axialTool(s, cutsWithOwnProfile(seg, summary), normalized(seg.axis)), seg.start.z, seg.end.z);
            else
                addTurn(p, seg.start, seg.end, nose);
            break;
        }
        case SegmentType::Arc: {
            const int n = chords(seg, sim_.tolerance_);
            double total = minutes(seg.state, seg.sweep * arcRadius(seg));
            Vec3 prev = seg.start;
            for (int k = 1; k <= n; ++k) {
                Vec3 next = k == n ? seg.end : seg.arcPoint(seg.sweep * k / n);
                Pending p = pending(seg, s, false);
                p.minutes = total / n;
                addTurn(p, prev, next, nose);
                prev = next;
            }
            break;
        }
        case SegmentType::Thread: {
            // Each pass of a thread is a turning pass; the last reaches the root.
            double sign = seg.inward ? 1.0 : -1.0;
            Vec3 a = seg.start, b = seg.end;
            a.x += sign * seg.threadDepth;
            b.x += sign * seg.threadDepth;
            Pending p = pending(seg, s, false);
            p.minutes = minutes(seg.state, apt::length(b - a));
            p.feedOk = true;  // the lead is the feed
            addTurn(p, a, b, 0.0);
            break;
        }
        case SegmentType::Hole:
            latheHole(seg, summary, s);
            break;
        }
    }

    // A cycle on the lathe's axis: the tool plunges peck by peck from the
    // RAPTO level to FEDTO and returns, removing what lies within its profile.
    void latheHole(const Segment& seg, const ToolpathSummary& summary, const Shape& s) {
        const Vec3 a = normalized(seg.axis);
        const double half = sim_.result_.resolution / 2;
        if (std::fabs(seg.point.x) > half || std::fabs(seg.point.y) > half || std::fabs(a.z) < 1.0 - 1e-9) {
            sim_.result_.notes.push_back("line " + std::to_string(seg.line) +
                                         ": a drilling cycle off the lathe's axis is not simulated");
            return;
        }
        const bool own = cutsWithOwnProfile(seg, summary);
        const TurnJob tool = axialTool(s, own, a);
        if (axialTools_.count(seg.tool) == 0)
            sim_.result_.tools[s.use].shape = (own ? "boring D" : "drill D") + shortNumber(2 * tool.radius);
        axialTools_[seg.tool] = tool;
        auto plunge = [&](Pending p, double from, double to) { addAxial(p, tool, from, to); };
        plunge(pending(seg, s, true), seg.start.z, seg.top.z);
        const double depth = (seg.top.z - seg.bottom.z) * tool.towards;
        const int pecks = seg.increment > 0.0 && depth > 0.0
                              ? std::clamp(static_cast<int>(std::ceil(depth / seg.increment - 1e-9)), 1, 10000)
                              : 1;
        double from = seg.top.z;
        for (int k = 1; k <= pecks; ++k) {
            const double to = k == pecks ? seg.bottom.z : seg.top.z - std::min(depth, k * seg.increment) * tool.towards;
            Pending q = pending(seg, s, false);
            q.minutes = minutes(seg.state, std::fabs(to - from), seg.cycleFeed, seg.cycleFeedPerRev);
            if (std::isfinite(seg.cycleFeed)) q.feedOk = seg.cycleFeed > 0.0;
            plunge(q, from, to);
            from = to;
        }
        plunge(pending(seg, s, !seg.feedOut), seg.bottom.z, seg.start.z);
    }

    // The profile of a tool on the lathe's axis: a drill's 118° point, or the
    // cutter's own corner for boring and reaming.
    static TurnJob axialTool(const Shape& s, bool ownProfile, Vec3 axis) {
        TurnJob tool;
        tool.axial = true;
        tool.radius = s.shape.diameter > 0.0 ? s.shape.diameter / 2 : 1e-3;
        if (ownProfile) tool.corner = std::min(s.shape.cornerRadius, tool.radius);
        else tool.point = tool.radius / std::tan(59.0 * std::numbers::pi / 180.0);
        tool.length = std::max(s.shape.fluteLength, tool.point + tool.radius);
        tool.towards = axis.z >= 0.0 ? 1.0 : -1.0;
        return tool;
    }

    // The tool's tip from z `from` to `to` on the lathe's axis.
    void addAxial(Pending p, const TurnJob& tool, double from, double to) {
        TurnJob job = tool;
        job.za = from;
        job.zb = to;
        job.line = p.line;
        sim_.turns_.push_back(job);
        p.lowestZ = std::min(from, to);
        p.at = {0.0, 0.0, to};
        sim_.pending_.push_back(p);
    }

    Simulator& sim_;
    std::map<int, Shape> shapes_;
    std::map<int, TurnJob> axialTools_;  // lathe: tools that drilled or bored on the axis, their profile
    Vec3 axis_{0, 0, 1};
    size_t lastLine_ = 0;
};

Simulator::Simulator(const SimOptions& options, const Survey& survey) : options_(options), survey_(survey) {
    counts_.assign(findingKinds().size(), 0);
    bool lathe = options.machine == Machine::Lathe ||
                 (options.machine == Machine::Auto && survey.lathe && survey.latheFlat);
    result_.lathe = lathe;
    const apt::Bounds3& f = survey.feeds;
    if (lathe) {
        double radius = std::isfinite(options.stockDiameter) ? options.stockDiameter / 2
                        : f.empty()                          ? 10.0
                                                             : std::max(std::fabs(f.max.x), std::fabs(f.min.x));
        double face = std::isfinite(options.stockFace) ? options.stockFace : f.empty() ? 0.0 : f.max.z;
        double length = std::isfinite(options.stockLength) ? options.stockLength
                        : f.empty()                          ? 10.0
                                                             : std::max(face - f.min.z, 1.0);
        double res = options.resolution > 0.0 ? options.resolution : std::min(0.1, length / 1000.0);
        result_.stockSource = std::isfinite(options.stockDiameter) ? "bar given by --stock-diameter"
                                                                    : "default bar around the feed moves";
        result_.stock.lo[0] = 0.0;
        result_.stock.hi[0] = radius;
        result_.stock.lo[2] = face - length;
        result_.stock.hi[2] = face;
        result_.resolution = res;
        tolerance_ = res / 10.0;
        lathe_ = std::make_unique<LatheStock>(face - length, face, radius, res);
        if (options.part) lathe_->trackLines();
        result_.stockVolume = lathe_->volume();
        return;
    }
    Box box;
    if (options.box) {
        box = *options.box;
        result_.stockSource = "box given by --stock";
    } else if (options.stockMesh) {
        box = options.stockMesh->box;
        result_.stockSource = "closed surface given by --stock-stl";
    } else if (!f.empty()) {
        double r = survey.largestRadius;
        double top = std::isfinite(survey.firstCutZ) ? survey.firstCutZ : f.max.z;
        if (top <= f.min.z) top = f.max.z;
        box.lo[0] = f.min.x - r;
        box.lo[1] = f.min.y - r;
        box.lo[2] = f.min.z;
        box.hi[0] = f.max.x + r;
        box.hi[1] = f.max.y + r;
        box.hi[2] = std::max(top, f.min.z + 1e-3);
        result_.stockSource = "default box around the feed moves, widened by the largest tool radius";
    } else {
        box.add(Vec3{0, 0, 0});
        box.add(Vec3{1, 1, 1});
        result_.stockSource = "no feed moves: a unit box";
    }
    double longest = std::max({box.hi[0] - box.lo[0], box.hi[1] - box.lo[1], box.hi[2] - box.lo[2]});
    double res = options.resolution;
    if (!(res > 0.0)) {
        res = longest / 500.0;
        if (survey.smallestDiameter > 0.0) res = std::min(res, survey.smallestDiameter / 10.0);
        res = std::max(res, longest / 2000.0);
    }
    result_.resolution = res;
    result_.stock = box;
    tolerance_ = res / 10.0;
    mill_ = std::make_unique<TriDexel>(box, res);
    if (options.stockMesh) {
        MeshRays rays(*options.stockMesh, std::max(res * 8, longest / 256));
        mill_->fill([&](int g, Vec3 o) { return rays.inside(g, o); });
    } else {
        mill_->fillBox(box);
    }
    if (options.part) mill_->trackLines();
    result_.stockVolume = mill_->volume();
}

Simulator::~Simulator() = default;

void Simulator::addFinding(SimFinding f) {
    const auto& kinds = findingKinds();
    size_t k = static_cast<size_t>(std::find(kinds.begin(), kinds.end(), f.kind) - kinds.begin());
    // A statement cut into pieces (an arc, a turning axis, pecks) counts once.
    for (auto it = result_.findings.rbegin(); it != result_.findings.rend() && it->line == f.line; ++it)
        if (it->kind == f.kind) return;
    ++counts_[k];
    if (counts_[k] <= kMaxFindings) result_.findings.push_back(std::move(f));
}

void Simulator::flush() {
    if (options_.beforeBatch && !pending_.empty()) {
        std::vector<uint32_t> lines(pending_.size());
        for (size_t q = 0; q < pending_.size(); ++q) lines[q] = pending_[q].line;
        options_.beforeBatch(*this, jobs_, turns_, lines);
    }
    if (mill_) mill_->apply(jobs_, results_);
    else lathe_->apply(turns_, results_);
    for (size_t q = 0; q < pending_.size(); ++q) {
        const Pending& p = pending_[q];
        const SweepResult& r = results_[q];
        ToolUse& use = result_.tools[p.toolUse];
        use.removed += r.removedVolume;
        result_.removed += r.removedVolume;
        ++result_.moves;
        if (!p.rapid && !r.removed) use.airCutSeconds += p.minutes * 60.0;
        if (r.removed && p.minutes > 0.0 && r.removedVolume / p.minutes > use.largestRate) {
            use.largestRate = r.removedVolume / p.minutes;
            use.largestRateLine = p.line;
        }
        auto finding = [&](const char* kind) {
            SimFinding f;
            f.kind = kind;
            f.line = p.line;
            f.statement = statements_.empty() ? std::string() : statements_[p.statement];
            f.tool = use.number;
            f.where = p.at;
            addFinding(std::move(f));
        };
        if (r.removed && p.rapid) finding("rapid_cut");
        if (r.removed && !p.rapid && !p.spindleOn) finding("spindle_off_cut");
        if (r.removed && !p.rapid && !p.feedOk) finding("no_feed_cut");
        if (r.touchedShank) finding("shank_contact");
        if (r.touchedHolder) finding("holder_contact");
        if (r.removed && std::isfinite(options_.floor) && p.lowestZ < options_.floor - 1e-9) finding("below_floor");
    }
    jobs_.clear();
    turns_.clear();
    pending_.clear();
    // The last statement may still have pieces to come.
    if (statements_.size() > 1) statements_.erase(statements_.begin(), statements_.end() - 1);
}

bool Simulator::run(apt::ByteSource& source, std::string& error) {
    Sink sink(*this);
    apt::ToolpathBuilder builder(sink);
    size_t next = 0;
    bool ok = readStatements(
        source, builder,
        [&](const apt::Statement& s) {
            sink.current = &s;
            if (options_.progress && s.line >= next) {
                options_.progress(s.line);
                next = s.line + 100000;
            }
        },
        error);
    flush();
    if (!ok) return false;
    if (builder.summary().framesApplied)
        result_.notes.push_back("MCS: " + std::to_string(builder.summary().frames) +
                                " frames applied; positions are world positions, as zeftran -W writes them");
    if (mill_) result_.finalVolume = mill_->volume();
    else result_.finalVolume = lathe_->volume();
    if (options_.part && !options_.part->triangles.empty()) {
        distance_ = std::make_unique<PartDistance>(*options_.part, std::max(result_.resolution * 8, 1.0));
        if (mill_) compareWithPart();
        else compareLathe();
        if (options_.measureSurface) measureSurface();
    }
    std::stable_sort(result_.findings.begin(), result_.findings.end(),
                     [](const SimFinding& a, const SimFinding& b) { return a.line < b.line; });
    for (size_t k = 0; k < counts_.size(); ++k)
        if (counts_[k]) result_.findingCounts.emplace_back(findingKinds()[k], counts_[k]);
    result_.memoryBytes = mill_ ? mill_->memoryBytes() : lathe_->memoryBytes();
    return true;
}

namespace {

struct Worst {
    double depth = 0.0;
    Vec3 where;
    uint32_t line = 0;
};

// Ties go to the smaller coordinates, whatever the order of threads.
bool deeper(const Worst& a, const Worst& b) {
    return a.depth > b.depth || (a.depth == b.depth && a.depth > 0.0 &&
                                 std::tie(a.where.x, a.where.y, a.where.z, a.line) <
                                     std::tie(b.where.x, b.where.y, b.where.z, b.line));
}

// The deepest gouge per line and the point most left over, from surface
// points of the stock with their signed distance to the part.
struct WorstPoints {
    std::map<uint32_t, Worst> gouges;  // by line
    Worst leftover;
    void add(double signedDistance, Vec3 p, uint32_t line, double tolerance) {
        const Worst w{std::fabs(signedDistance), p, line};
        if (!(w.depth > tolerance)) return;
        if (signedDistance < 0.0) {
            Worst& t = gouges[line];
            if (deeper(w, t)) t = w;
        } else if (deeper(w, leftover)) {
            leftover = w;
        }
    }
    void merge(const WorstPoints& o) {
        for (const auto& [line, w] : o.gouges) {
            Worst& t = gouges[line];
            if (deeper(w, t)) t = w;
        }
        if (deeper(o.leftover, leftover)) leftover = o.leftover;
    }
};

// Distance along a ray from x to the nearest end of the part's spans on it,
// and whether x lies inside one of them.
double along(const std::vector<Span>& spans, double x, bool& inside) {
    double best = std::numeric_limits<double>::infinity();
    inside = false;
    for (const Span& s : spans) {
        if (x >= s.lo && x <= s.hi) inside = true;
        best = std::min({best, std::fabs(x - s.lo), std::fabs(x - s.hi)});
    }
    return best;
}

// A gouge finding per line and one for the most left over.
std::vector<SimFinding> findingsOf(const WorstPoints& worst, double& gougeDepth, double& leftoverDepth) {
    std::vector<SimFinding> out;
    auto finding = [&](const char* kind, const Worst& w) {
        SimFinding f;
        f.kind = kind;
        f.line = w.line;
        f.depth = w.depth;
        f.where = w.where;
        out.push_back(std::move(f));
    };
    for (const auto& [line, w] : worst.gouges) {
        finding("gouge", w);
        gougeDepth = std::max(gougeDepth, w.depth);
    }
    if (worst.leftover.depth > 0.0) {
        finding("leftover", worst.leftover);
        leftoverDepth = worst.leftover.depth;
    }
    return out;
}

}  // namespace

// Compares the machined stock with the part at the surface points of the
// stock: the ends of its intervals on every ray. A point inside the part is
// a gouge, one outside it is stock left over; its depth is the distance to
// the nearest point of the part's surface. Inside or outside is what the
// part's crossings on the same ray say, and the distance along the ray to
// them bounds the search.
void Simulator::compareWithPart() {
    const TriDexel& st = *mill_;
    const double* o = st.origin();
    const MeshRays& rays = distance_->rays();
    std::vector<std::vector<Span>> part[3];
    for (int g = 0; g < 3; ++g) {
        part[g].resize(static_cast<size_t>(st.n1(g)) * st.n2(g));
        tbb::parallel_for(tbb::blocked_range<int>(0, st.n1(g)), [&](const tbb::blocked_range<int>& r) {
            for (int i = r.begin(); i < r.end(); ++i)
                for (int j = 0; j < st.n2(g); ++j)
                    part[g][static_cast<size_t>(i) * st.n2(g) + j] = rays.inside(g, st.rayOrigin(g, i, j));
        });
    }
    std::mutex mutex;
    WorstPoints worst;
    const double tol = options_.tolerance;
    for (int g = 0; g < 3; ++g) {
        tbb::parallel_for(tbb::blocked_range<int>(0, st.n1(g)), [&](const tbb::blocked_range<int>& r) {
            WorstPoints mine;
            for (int i = r.begin(); i < r.end(); ++i)
                for (int j = 0; j < st.n2(g); ++j) {
                    const Ray& ray = st.ray(g, i, j);
                    const Vec3 base = st.rayOrigin(g, i, j);
                    const auto& spans = part[g][static_cast<size_t>(i) * st.n2(g) + j];
                    for (const Interval& iv : ray)
                        for (float end : {iv.lo, iv.hi}) {
                            const double x = o[g] + end;
                            bool inside = false;
                            const double bound = along(spans, x, inside);
                            double c[3] = {base.x, base.y, base.z};
                            c[g] = x;
                            const Vec3 p{c[0], c[1], c[2]};
                            const double d = distance_->distance(p, bound);
                            mine.add(inside ? -d : d, p, st.cutLine(g, i, j), tol);
                        }
                }
            std::lock_guard<std::mutex> lock(mutex);
            worst.merge(mine);
        });
    }
    result_.partCompared = true;
    for (SimFinding& f : findingsOf(worst, result_.gougeDepth, result_.leftoverDepth)) addFinding(std::move(f));
}

// The revolved profile against the part's, in the Z-X half-plane (X the
// radius): the surface points of the profile are the ends of each column's
// radial intervals and, at each radius step, where material begins or ends
// between two columns (a face). The part's section gives inside or outside
// along the same line (a ray along X through the axis at the column's Z, or
// along Z at the radius), the distance to the part's surface the depth. The
// line is the one that last cut the column from that side: from outside for
// a turned surface, from the axis for a bore; for a face, the column on its
// open side.
void Simulator::compareLathe() {
    const LatheStock& st = *lathe_;
    const double res = st.resolution(), z0 = st.z0();
    const int n = st.cells();
    const int radii = std::max(1, static_cast<int>(std::ceil(st.radius() / res)));
    const MeshRays& rays = distance_->rays();
    std::vector<std::vector<Span>> radial(static_cast<size_t>(n)), axial(static_cast<size_t>(radii));
    tbb::parallel_for(0, n, [&](int k) { radial[static_cast<size_t>(k)] = rays.inside(0, Vec3{0, 0, z0 + (k + 0.5) * res}); });
    tbb::parallel_for(0, radii, [&](int m) { axial[static_cast<size_t>(m)] = rays.inside(2, Vec3{(m + 0.5) * res, 0, 0}); });
    auto material = [&](int k, double rho) {
        if (k < 0 || k >= n) return false;
        for (const Interval& iv : st.column(k))
            if (rho >= iv.lo && rho <= iv.hi) return true;
        return false;
    };
    struct Point {
        Vec3 p;
        double bound;
        bool inside;
        uint32_t line;
    };
    std::vector<Point> points;
    for (int k = 0; k < n; ++k) {
        const double z = z0 + (k + 0.5) * res;
        for (const Interval& iv : st.column(k))
            for (int e = 0; e < 2; ++e) {
                const double rho = e ? iv.hi : iv.lo;
                if (!e && rho <= 0.0) continue;  // the axis, no surface
                Point q{{rho, 0.0, z}, 0.0, false, e ? st.outerLine(k) : st.innerLine(k)};
                q.bound = along(radial[static_cast<size_t>(k)], rho, q.inside);
                points.push_back(q);
            }
    }
    for (int m = 0; m < radii; ++m) {
        const double rho = (m + 0.5) * res;
        for (int k = -1; k < n; ++k) {
            const bool below = material(k, rho), above = material(k + 1, rho);
            if (below == above) continue;
            const int open = below ? k + 1 : k;
            uint32_t line = 0;
            if (open >= 0 && open < n) {
                const Ray& c = st.column(open);
                line = c.empty() || rho >= c.back().hi ? st.outerLine(open) : st.innerLine(open);
            }
            Point q{{rho, 0.0, z0 + (k + 1) * res}, 0.0, false, line};
            q.bound = along(axial[static_cast<size_t>(m)], q.p.z, q.inside);
            points.push_back(q);
        }
    }
    std::vector<double> depth(points.size());
    tbb::parallel_for(tbb::blocked_range<size_t>(0, points.size(), 256), [&](const tbb::blocked_range<size_t>& r) {
        for (size_t q = r.begin(); q < r.end(); ++q) depth[q] = distance_->distance(points[q].p, points[q].bound);
    });
    WorstPoints worst;
    for (size_t q = 0; q < points.size(); ++q)
        worst.add(points[q].inside ? -depth[q] : depth[q], points[q].p, points[q].line, options_.tolerance);
    result_.partCompared = true;
    for (SimFinding& f : findingsOf(worst, result_.gougeDepth, result_.leftoverDepth)) addFinding(std::move(f));
}

// The signed distance to the part at every vertex of the result's surface
// (the mesh -o writes), and its summary by area.
void Simulator::measureSurface() {
    std::unique_ptr<Field> field;
    if (mill_) field = std::make_unique<DexelField>(*mill_);
    else field = std::make_unique<LatheField>(*lathe_);
    std::unique_ptr<SurfaceMesh> mesh;
    if (options_.keepSurface) mesh = std::make_unique<SurfaceMesh>();
    DeviationTally tally(options_.tolerance);
    // The vertices in batches large enough to measure in parallel.
    SurfaceVertices batch;
    std::vector<float> values;
    auto measure = [&] {
        signedDistances(*distance_, batch.positions, values);
        tally.add(batch.positions, batch.areas, values);
        if (mesh) {
            deviation_.resize(mesh->vertices());
            for (size_t k = 0; k < values.size(); ++k) deviation_[batch.index[k]] = values[k];
        }
        batch.positions.clear();
        batch.areas.clear();
        batch.index.clear();
    };
    streamSurface(*field, mesh.get(), [&](const SurfaceVertices& v) {
        batch.positions.insert(batch.positions.end(), v.positions.begin(), v.positions.end());
        batch.areas.insert(batch.areas.end(), v.areas.begin(), v.areas.end());
        batch.index.insert(batch.index.end(), v.index.begin(), v.index.end());
        if (batch.areas.size() >= (1u << 18)) measure();
    });
    measure();
    result_.deviation = tally.summary();
    result_.deviationMeasured = true;
    surface_ = std::move(mesh);
}

}  // namespace zeftran::sim
