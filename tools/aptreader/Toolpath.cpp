// Statements to toolpath segments: motion modes, arcs, cycles, tools.
#include "aptreader/Toolpath.h"

#include <algorithm>
#include <numbers>

namespace zeftran::apt {

namespace {

// Turns a stream of parsed statements into line, arc and hole segments and hands each to a sink,
// while a running summary gathers counts, bounds, tools and warnings. Most words only change modal
// state (rapid, cycle, cutter, pending circle or surface), and a GOTO combines that state with the
// last position to make segments. Statements must therefore be added in file order, with finish()
// after the last one to catch a CIRCLE still waiting for its end point. The first failure is kept
// and stops the reading, whereas a warning lets it go on.
constexpr double kTwoPi = 2.0 * std::numbers::pi;

std::string upperCase(std::string_view w) {
    std::string r(w);
    for (char& c : r)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return r;
}

// Two NaN values count as equal here, so a cutter with no corner radius matches its existing tool
// entry instead of adding a new one each time.
bool sameValue(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }

// Collects the segments of a small file.
struct CollectSink : ToolpathSink {
    void segment(const Segment& s, const ToolpathSummary&) override { segments.push_back(s); }
    std::vector<Segment> segments;
};

}  // namespace

// The stored limit is the first argument of min and max, so a NaN coordinate compares false and
// leaves the limit as it was.
void Bounds3::add(Vec3 p) {
    min.x = std::min(min.x, p.x);
    min.y = std::min(min.y, p.y);
    min.z = std::min(min.z, p.z);
    max.x = std::max(max.x, p.x);
    max.y = std::max(max.y, p.y);
    max.z = std::max(max.z, p.z);
}

// Radius and height change linearly with the angle, which covers spirals and helices as well as
// plain arcs. With sweep pi and radii 1 to 3, phi = pi/2 gives t = 0.5 and radius 2.
Vec3 Segment::arcPoint(double phi) const {
    double t = sweep > 0.0 ? phi / sweep : 0.0;
    double r = startRadius + (endRadius - startRadius) * t;
    double h = startHeight + (endHeight - startHeight) * t;
    return centre + h * circleAxis + (r * std::cos(phi)) * arcU + (r * std::sin(phi)) * arcV;
}

// Finds the angles where a*cos(phi) + b*sin(phi) peaks: atan2(b, a) and the opposite point. It
// returns how many lie strictly inside the sweep, at most two, and leaves out the arc's ends,
// which addGoto puts in the bounds as GOTO points.
int Segment::arcExtremes(Vec3 direction, double out[2]) const {
    double a = dot(direction, arcU), b = dot(direction, arcV);
    if (a == 0.0 && b == 0.0) return 0;
    double phi = std::atan2(b, a);
    int n = 0;
    for (double p : {phi, phi + std::numbers::pi}) {
        // Adding two turns makes the value positive before fmod, which keeps the sign of its
        // input. For a = 0, b = -1 the angles become 3pi/2 and pi/2, and a sweep of pi keeps just
        // pi/2.
        p = std::fmod(p + 2.0 * kTwoPi, kTwoPi);
        if (p > 0.0 && p < sweep) out[n++] = p;
    }
    return n;
}

// --- builder ---------------------------------------------------------------

bool ToolpathBuilder::fail(const Statement& s, std::string message) {
    if (!failed_) {
        failed_ = true;
        error_.line = s.line;
        error_.message = std::move(message);
    }
    return false;
}

void ToolpathBuilder::warn(size_t line, const std::string& message) {
    summary_.warnings.push_back("line " + std::to_string(line) + ": " + message);
}

// Fields from..from+count-1 as numbers; an error naming the statement otherwise.
bool ToolpathBuilder::numbers(const Statement& s, size_t from, size_t count, double* out) {
    // The caller must have checked the field count first, as the index isn't tested here. Messages
    // count fields from 1.
    for (size_t i = 0; i < count; ++i) {
        const Field& f = s.fields[from + i];
        if (!f.isNumber)
            return fail(s, upperCase(s.major) + " field " + std::to_string(from + i + 1) +
                               " is not a number: \"" + std::string(f.text) + "\"");
        out[i] = f.number;
    }
    return true;
}

// The tool entry for the next motion: the tool last loaded with the cutter
// in force now (CUTTER is modal and may come before or after the LOADTL), so a
// tool number used with two cutters gives two entries.
int ToolpathBuilder::currentTool(size_t line) {
    // The lookup waits for the next motion, so LOADTL and CUTTER in either order yield one entry,
    // not a half-filled one in between. Going from diameter 10 to 12 and back to 10 with the same
    // tool finds the first entry again.
    if (tool_ >= 0 && !toolDirty_) return tool_;
    toolDirty_ = false;
    for (size_t i = 0; i < summary_.tools.size(); ++i) {
        const Tool& t = summary_.tools[i];
        if (t.number == loadedNumber_ && t.turret == loadedTurret_ &&
            sameValue(t.diameter, cutterDiameter_) && sameValue(t.cornerRadius, cutterCorner_)) {
            tool_ = static_cast<int>(i);
            return tool_;
        }
    }
    Tool t;
    t.number = loadedNumber_;
    t.turret = loadedTurret_;
    t.diameter = cutterDiameter_;
    t.cornerRadius = cutterCorner_;
    // With no tool number loaded (a negative one), the entry takes the line of the motion that
    // needed it.
    t.line = loadedNumber_ >= 0 ? loadedLine_ : line;
    summary_.tools.push_back(t);
    tool_ = static_cast<int>(summary_.tools.size()) - 1;
    return tool_;
}

void ToolpathBuilder::loadTool(int number, bool turret, size_t line) {
    ++summary_.toolChanges;
    loadedNumber_ = number;
    loadedTurret_ = turret;
    loadedLine_ = line;
    toolDirty_ = true;
}

void ToolpathBuilder::deliver(Segment& seg) {
    // currentTool may append to the tools vector and move its storage, so the index is fetched
    // before the reference is taken.
    seg.tool = currentTool(seg.line);
    Tool& t = summary_.tools[static_cast<size_t>(seg.tool)];
    switch (seg.type) {
    case SegmentType::Line:
        if (seg.rapid) {
            ++t.rapidSegments;
            ++summary_.rapids;
        } else {
            ++t.feedSegments;
            ++summary_.feeds;
        }
        break;
    case SegmentType::Arc:
        ++t.arcs;
        ++summary_.arcs;
        break;
    case SegmentType::Hole:
        ++t.holes;
        ++summary_.holes;
        break;
    }
    // The flag is cleared by addGoto, not here, so that both the move and the hole made by one
    // GOTO carry the surface data.
    if (pendingSurface_) {
        seg.hasSurface = true;
        seg.contact = contact_;
        seg.surface = surface_;
    }
    // The counters are already updated, so the summary the sink sees includes this segment.
    sink_.segment(seg, summary_);
}

bool ToolpathBuilder::addGoto(const Statement& s) {
    size_t n = s.fields.size();
    if (n != 3 && n != 6)
        return fail(s, "GOTO needs 3 or 6 numbers, not " + std::to_string(n));
    double v[6];
    if (!numbers(s, 0, n, v)) return false;
    Vec3 p{v[0], v[1], v[2]};
    ++summary_.gotos;
    summary_.bounds.add(p);

    Segment seg;
    seg.line = s.line;
    seg.start = havePosition_ ? position_ : p;
    seg.end = p;
    if (n == 6) {
        seg.hasAxis = true;
        seg.axis = {v[3], v[4], v[5]};
        ++summary_.axisPoints;
    }
    // A RAPID lasts for one GOTO or until FEDRAT, while RAPD1 holds until RAPD0.
    bool rapid = rapidNext_ || rapidLevel_;

    // A pending circle is tested before the cycle, so its end GOTO makes an arc even while a cycle
    // is on. It is taken out of the pending state at once, whichever branch below follows.
    if (pendingCircle_) {
        Segment arc = *pendingCircle_;
        pendingCircle_.reset();
        arc.line = s.line;
        arc.start = seg.start;
        arc.end = p;
        arc.hasAxis = seg.hasAxis;
        arc.axis = seg.axis;
        if (!havePosition_) {
            warn(pendingCircleLine_, "CIRCLE with no position before it: its end point starts the path");
        } else {
            // Splits both end points into a height along the unit axis and a radial part across
            // it. The radii are measured from these parts; the radius given in CIRCLE is just
            // carried along.
            Vec3 us = arc.start - arc.centre, ue = p - arc.centre;
            Vec3 n3 = arc.circleAxis;
            double hs = dot(us, n3), he = dot(ue, n3);
            us = us - hs * n3;
            ue = ue - he * n3;
            double rs = length(us), re = length(ue);
            // CIRCLE stores a zero axis when the given one has no usable direction. This and the
            // next two tests must precede the division by rs and the angle calculation.
            if (length(n3) == 0.0) {
                warn(pendingCircleLine_, "CIRCLE axis has no direction: drawn as a line");
                deliver(seg);
            } else if (!std::isfinite(rs + re + hs + he)) {
                warn(pendingCircleLine_, "CIRCLE with an end point out of range: drawn as a line");
                deliver(seg);
            } else if (!(rs > 1e-12) || !(re > 1e-12)) {
                warn(pendingCircleLine_, "CIRCLE whose start or end lies on its axis: drawn as a line");
                deliver(seg);
            } else {
                // arcU points from the axis to the start and arcV is a quarter turn further, so
                // angles grow counterclockwise seen from the tip of the axis.
                arc.arcU = (1.0 / rs) * us;
                arc.arcV = cross(n3, arc.arcU);
                arc.startRadius = rs;
                arc.endRadius = re;
                arc.startHeight = hs;
                arc.endHeight = he;
                // Coinciding radial ends mean a full turn; otherwise rounding could give a sweep
                // near zero. Heights are already removed, so a one-turn helix counts too. For a
                // start radius of 50 the tolerance is 5e-6.
                if (length(ue - us) <= 1e-7 * std::max(1.0, rs)) {
                    arc.sweep = kTwoPi;
                } else {
                    // atan2 can be negative, but a sweep always runs forward: an end at -pi/2
                    // becomes 3pi/2.
                    double theta = std::atan2(dot(ue, arc.arcV), dot(ue, arc.arcU));
                    arc.sweep = theta > 0.0 ? theta : theta + kTwoPi;
                }
                double ext[2];
                // The end points alone miss the bulge of the arc, so its extreme points along x, y
                // and z are added as well.
                for (Vec3 d : {Vec3{1, 0, 0}, Vec3{0, 1, 0}, Vec3{0, 0, 1}}) {
                    int k = arc.arcExtremes(d, ext);
                    for (int i = 0; i < k; ++i) summary_.bounds.add(arc.arcPoint(ext[i]));
                }
                deliver(arc);
            }
        }
    } else if (cycleOn_ && !rapid) {
        // The travel to a hole is a separate rapid move, left out when the tool is already there.
        // A rapid GOTO during a cycle doesn't reach this branch and makes no hole.
        if (havePosition_ && (p.x != position_.x || p.y != position_.y || p.z != position_.z)) {
            Segment move = seg;
            move.rapid = true;
            deliver(move);
        }
        Segment hole = seg;
        hole.type = SegmentType::Hole;
        hole.start = p;
        hole.fedto = cycleFedto_;
        hole.cycle = cycleWord_;
        // Resolves the tool now because the bounds need its diameter; deliver then gets the same
        // entry. NaN means no cutter diameter is known.
        hole.diameter = summary_.tools[static_cast<size_t>(currentTool(s.line))].diameter;
        if (!std::isnan(hole.diameter)) {
            double l = length(hole.axis);
            Vec3 a = l > 0.0 ? (1.0 / l) * hole.axis : Vec3{0, 0, 1};
            double r = 0.5 * std::fabs(hole.diameter);
            // Half extents of a disc across the axis. For diameter 10 and axis (0.6, 0, 0.8) they
            // are 4, 5 and 3. The max keeps rounding from putting a negative value under the root.
            Vec3 e{r * std::sqrt(std::max(0.0, 1.0 - a.x * a.x)),
                   r * std::sqrt(std::max(0.0, 1.0 - a.y * a.y)),
                   r * std::sqrt(std::max(0.0, 1.0 - a.z * a.z))};
            summary_.bounds.add(p - e);
            summary_.bounds.add(p + e);
        }
        deliver(hole);
    } else if (havePosition_) {
        seg.rapid = rapid;
        deliver(seg);
    }

    // One-shot state ends with this GOTO, even when it was the first position and made no segment.
    rapidNext_ = false;
    pendingSurface_ = false;
    position_ = p;
    havePosition_ = true;
    return true;
}

bool ToolpathBuilder::add(const Statement& s) {
    if (failed_) return false;
    // Comments return before the circle check, so they may stand between a CIRCLE and its GOTO.
    if (s.isComment) {
        ++summary_.comments;
        return true;
    }
    ++summary_.statements;
    if (pendingCircle_ && !s.majorIs("GOTO"))
        return fail(s, "the CIRCLE on line " + std::to_string(pendingCircleLine_) +
                           " is not followed by its end GOTO (" + upperCase(s.major) + " comes first)");

    const size_t n = s.fields.size();
    if (s.majorIs("GOTO")) return addGoto(s);
    if (s.majorIs("RAPID")) {
        rapidNext_ = true;
    } else if (s.majorIs("RAPD1")) {
        rapidLevel_ = true;
    } else if (s.majorIs("RAPD0")) {
        rapidLevel_ = false;
    } else if (s.majorIs("FEDRAT")) {
        rapidNext_ = false;
    } else if (s.majorIs("MULTAX")) {
        ++summary_.multax;
    } else if (s.majorIs("CIRCLE")) {
        if (n != 7) return fail(s, "CIRCLE needs 7 numbers (centre, axis, radius), not " + std::to_string(n));
        double v[7];
        if (!numbers(s, 0, 7, v)) return false;
        Vec3 axis{v[3], v[4], v[5]};
        double l = length(axis);
        Segment arc;
        arc.type = SegmentType::Arc;
        arc.centre = {v[0], v[1], v[2]};
        arc.circleAxis = (l > 1e-12 && std::isfinite(l)) ? (1.0 / l) * axis : Vec3{0, 0, 0};
        arc.radius = v[6];
        pendingCircle_ = arc;
        pendingCircleLine_ = s.line;
    } else if (s.majorIs("SRFVCT")) {
        if (n != 6) return fail(s, "SRFVCT needs 6 numbers, not " + std::to_string(n));
        double v[6];
        if (!numbers(s, 0, 6, v)) return false;
        contact_ = {v[0], v[1], v[2]};
        surface_ = {v[3], v[4], v[5]};
        pendingSurface_ = true;
        ++summary_.surfaceVectors;
    } else if (s.majorIs("LOADTL") || s.majorIs("TURRET")) {
        double v;
        if (n == 0 || !s.fields[0].isNumber)
            return fail(s, upperCase(s.major) + " needs a tool number");
        v = s.fields[0].number;
        // Written as a negated "less than" so that NaN fails too; the cast to int below needs a
        // value in range. It drops fractions: 3.7 loads tool 3.
        if (!(std::fabs(v) < 2147483648.0)) return fail(s, upperCase(s.major) + " tool number out of range");
        loadTool(static_cast<int>(v), s.majorIs("TURRET"), s.line);
    } else if (s.majorIs("CUTTER")) {
        if (n == 0 || !s.fields[0].isNumber) return fail(s, "CUTTER needs a diameter");
        ++summary_.cutters;
        cutterDiameter_ = s.fields[0].number;
        cutterCorner_ = (n > 1 && s.fields[1].isNumber) ? s.fields[1].number
                                                         : std::numeric_limits<double>::quiet_NaN();
        toolDirty_ = true;
    } else if (s.majorIs("CYCLE")) {
        if (n == 0 || s.fields[0].isNumber || s.fields[0].text.empty())
            return fail(s, "CYCLE needs a cycle word");
        if (equalsWord(s.fields[0].text, "OFF")) {
            cycleOn_ = false;
        } else {
            ++summary_.cycles;
            cycleOn_ = true;
            std::string word = upperCase(s.fields[0].text);
            cycleWord_ = -1;
            for (size_t i = 0; i < summary_.cycleWords.size(); ++i)
                if (summary_.cycleWords[i] == word) cycleWord_ = static_cast<int>(i);
            if (cycleWord_ < 0) {
                summary_.cycleWords.push_back(word);
                cycleWord_ = static_cast<int>(summary_.cycleWords.size()) - 1;
            }
            // Cleared so that a cycle without FEDTO doesn't inherit the depth of the previous one.
            // If FEDTO is repeated, the last number wins.
            cycleFedto_ = std::numeric_limits<double>::quiet_NaN();
            for (size_t i = 1; i + 1 < n; ++i)
                if (equalsWord(s.fields[i].text, "FEDTO") && s.fields[i + 1].isNumber)
                    cycleFedto_ = s.fields[i + 1].number;
        }
    } else if (s.majorIs("UNITS")) {
        if (n == 0 || s.fields[0].isNumber || s.fields[0].text.empty())
            return fail(s, "UNITS needs a word (MM or INCH)");
        std::string word = upperCase(s.fields[0].text);
        // Once set, the flag stays: MM, INCH, MM still reports a change.
        if (!summary_.units.empty() && summary_.units != word) summary_.unitsChanged = true;
        summary_.units = word;
    } else if (s.majorIs("MCS")) {
        if (n != 12) return fail(s, "MCS needs 12 numbers, not " + std::to_string(n));
        // Parsed into a local vector, so a bad field leaves the previous frame in place.
        std::vector<double> v(12);
        if (!numbers(s, 0, 12, v.data())) return false;
        summary_.lastFrame = std::move(v);
        ++summary_.frames;
    } else if (s.majorIs("QUAD")) {
        ++summary_.quads;
    } else if (s.majorIs("END")) {
        summary_.ended = true;
    } else if (s.majorIs("FINI")) {
        summary_.finished = true;
    } else {
        // Unknown words are counted by name and don't stop the reading.
        ++summary_.passedOver[s.major.empty() ? std::string("(no word)") : upperCase(s.major)];
    }
    return true;
}

bool ToolpathBuilder::finish() {
    if (failed_) return false;
    if (pendingCircle_) {
        // An empty statement serves to carry the circle's line number into fail.
        Statement s;
        s.line = pendingCircleLine_;
        return fail(s, "the CIRCLE is not followed by its end GOTO (the file ends)");
    }
    return true;
}

bool readToolpath(ByteSource& source, ToolpathSink& sink, ToolpathSummary& summary,
                  ReadError& error) {
    StatementReader reader(source);
    ToolpathBuilder builder(sink);
    Statement s;
    bool ok = true;
    while (reader.next(s)) {
        if (!builder.add(s)) {
            ok = false;
            break;
        }
    }
    // next() also ends the loop when the reader fails, so its error must be checked before the end
    // is taken as normal.
    if (ok && reader.error()) {
        error = *reader.error();
        ok = false;
    } else if (!ok) {
        error = *builder.error();
    } else if (!builder.finish()) {
        error = *builder.error();
        ok = false;
    }
    // Filled in on failure too, with what was counted up to then. Segments already passed to the
    // sink aren't taken back.
    summary = builder.summary();
    return ok;
}

std::optional<Toolpath> loadToolpath(std::string_view text, ReadError& error) {
    MemorySource source(text);
    CollectSink sink;
    Toolpath path;
    // On failure the segments collected so far are dropped, and the caller gets just the error.
    if (!readToolpath(source, sink, path.summary, error)) return std::nullopt;
    path.segments = std::move(sink.segments);
    return path;
}

}  // namespace zeftran::apt
