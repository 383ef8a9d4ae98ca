// Statements to toolpath segments: motion modes, arcs, cycles, tools.
#include "toolpath/Toolpath.h"

#include <algorithm>
#include <cstring>
#include <numbers>

#include "resources/ToolTexts.h"

namespace zeftran::apt {

namespace {

// Turns parsed statements one at a time into motion segments and running totals. The modal state
// (position, tool axis, frame, feed, spindle, cycle, cutter) lives in the builder; a motion
// statement reads it, makes a line, arc, hole or thread, and passes it through one delivery step
// that stamps tool, operation and state before the sink sees it. Positions are kept in world
// coordinates, while the tool axis is also kept as written so that a new frame can turn it again.
// Some statements only prepare the next move, such as CIRCLE and SRFVCT, so statements must arrive
// in file order and be closed by finish().
constexpr double kTwoPi = 2.0 * std::numbers::pi;

void assignUpper(std::string& to, std::string_view w) {
    // The same word again, as most statements follow one like them: `to` is
    // upper-cased, so bytes equal to it are too.
    if (to.size() == w.size() && (w.empty() || std::memcmp(to.data(), w.data(), w.size()) == 0)) return;
    to.assign(w);
    for (char& c : to)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
}

std::string upperCase(std::string_view w) {
    std::string r;
    assignUpper(r, w);
    return r;
}

// NaN marks a value that was not given, and NaN never equals itself. Without the second test, a
// tool without a corner radius would match no earlier entry and get a new one at each lookup.
bool sameValue(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }

// Collects the segments of a small file.
struct CollectSink : ToolpathSink {
    void segment(const Segment& s, const ToolpathSummary&) override { segments.push_back(s); }
    std::vector<Segment> segments;
};

}  // namespace

// Radius and height run linearly with the angle from start to end, so unequal radii give a spiral
// and unequal heights a helix. With radii 10 and 12 and a sweep of pi, the point at pi/2 lies at
// radius 11. A sweep of zero stays at the start values instead of dividing by zero.
Vec3 Segment::arcPoint(double phi) const {
    double t = sweep > 0.0 ? phi / sweep : 0.0;
    double r = startRadius + (endRadius - startRadius) * t;
    double h = startHeight + (endHeight - startHeight) * t;
    return centre + h * circleAxis + (r * std::cos(phi)) * arcU + (r * std::sin(phi)) * arcV;
}

// Along a direction, the circular part varies as a·cos(phi) + b·sin(phi), which peaks at atan2(b,
// a) and is lowest half a turn later. At most those two angles are written, so `out` needs room
// for two. A direction parallel to the circle's axis has a = b = 0 and gives none.
int Segment::arcExtremes(Vec3 direction, double out[2]) const {
    double a = dot(direction, arcU), b = dot(direction, arcV);
    if (a == 0.0 && b == 0.0) return 0;
    double phi = std::atan2(b, a);
    int n = 0;
    for (double p : {phi, phi + std::numbers::pi}) {
        // atan2 may return a negative angle; adding two turns before fmod brings it into 0 to
        // 2·pi. For example, -pi/2 becomes 3·pi/2, which can then be compared with the sweep.
        p = std::fmod(p + 2.0 * kTwoPi, kTwoPi);
        // The arc's own ends are left out by the strict comparisons. On a half circle starting
        // along +X and turning towards +Y, direction Y gives pi/2 only, as 3·pi/2 lies beyond the
        // sweep.
        if (p > 0.0 && p < sweep) out[n++] = p;
    }
    return n;
}

// --- builder ---------------------------------------------------------------

bool ToolpathBuilder::fail(const Statement& s, std::string message) {
    // Only the first error since failed_ was last cleared is kept and counted. The result is false
    // whatever happens, so callers can return the call directly.
    if (!failed_) {
        failed_ = true;
        ++summary_.errors;
        error_.line = s.line;
        error_.message = std::move(message);
    }
    return false;
}

// The translator's -W transform with the inverse of the frame as written:
// R'·(p − o') with R' the transposed rows and o' = −(R·o) (set with the
// frame), in double.
Vec3 ToolpathBuilder::worldPoint(Vec3 p) const {
    if (!frameOn_) return p;
    const auto& m = frame_.m;
    const double* o = frameOrigin_;
    // frameOrigin_ is already negated, so this subtraction adds the origin. With unrotated axes
    // and an origin of (10, 0, 0), it holds -10 in x and the point (1, 0, 0) comes out at x = 11.
    const double d0 = p.x - o[0], d1 = p.y - o[1], d2 = p.z - o[2];
    return {m[0][0] * d0 + m[1][0] * d1 + m[2][0] * d2, m[0][1] * d0 + m[1][1] * d1 + m[2][1] * d2,
            m[0][2] * d0 + m[1][2] * d1 + m[2][2] * d2};
}

// A direction is turned but not shifted, so the origin plays no part here. The length is kept only
// as far as the rows are unit length and square to each other.
Vec3 ToolpathBuilder::worldVector(Vec3 v) const {
    if (!frameOn_) return v;
    const auto& m = frame_.m;
    return {m[0][0] * v.x + m[1][0] * v.y + m[2][0] * v.z, m[0][1] * v.x + m[1][1] * v.y + m[2][1] * v.z,
            m[0][2] * v.x + m[1][2] * v.y + m[2][2] * v.z};
}

// Goes the other way from worldPoint: the origin comes off first, then the rows are applied
// untransposed. The round trip returns the same point only for rows that form a true rotation.
// GODLTA relies on it to add its step in the frame.
Vec3 ToolpathBuilder::localPoint(Vec3 p) const {
    if (!frameOn_) return p;
    const auto& m = frame_.m;
    const Vec3 d{p.x - m[3][0], p.y - m[3][1], p.z - m[3][2]};
    return {m[0][0] * d.x + m[0][1] * d.y + m[0][2] * d.z, m[1][0] * d.x + m[1][1] * d.y + m[1][2] * d.z,
            m[2][0] * d.x + m[2][1] * d.y + m[2][2] * d.z};
}

// Nine numbers give the rotation row by row and the last three the origin. They are all read
// before any state changes, so a bad statement leaves the earlier frame in force.
bool ToolpathBuilder::addFrame(const Statement& s) {
    const size_t n = s.fields.size();
    if (n != 12) return fail(s, tools::fill(tools::Text::NeedsNumbers, {"MCS", "12 numbers", std::to_string(n)}));
    std::vector<double> v(12);
    if (!numbers(s, 0, 12, v.data())) return false;
    Frame f;
    f.line = s.line;
    bool identity = true;
    for (size_t i = 0; i < 12; ++i) {
        f.m[i / 3][i % 3] = v[i];
        // Of the first nine indices, 0, 4 and 8 are the diagonal and must be 1; all the others,
        // the origin included, must be 0.
        identity = identity && v[i] == (i < 9 && i % 4 == 0 ? 1.0 : 0.0);
    }
    // The list stops growing at its limit, while lastFrame and the count go on, so the count can
    // exceed the list's size.
    if (summary_.frameList.size() < kFramesKept) summary_.frameList.push_back(f);
    summary_.lastFrame = std::move(v);
    ++summary_.frames;
    frame_ = f;
    const auto& m = frame_.m;
    for (int k = 0; k < 3; ++k) frameOrigin_[k] = (m[k][0] * m[3][0] + m[k][1] * m[3][1] + m[k][2] * m[3][2]) * -1.0;
    // An identity frame counts as no frame, so points pass through untouched and without rounding.
    frameOn_ = options_.applyFrames && !identity;
    if (frameOn_) summary_.framesApplied = true;
    // The axis was written in frame coordinates, so it has to be turned again with each new frame.
    // The current position is already a world point and stays as it is.
    axis_ = worldVector(localAxis_);
    return true;
}

void ToolpathBuilder::addOperation(const Statement& s) {
    Operation op;
    op.line = s.line;
    op.text = std::string(s.text);
    // The range is tested before the cast because converting an out-of-range double to int is
    // undefined. NaN fails the comparison too, and the code then keeps its default.
    if (!s.fields.empty() && s.fields[0].isNumber && std::fabs(s.fields[0].number) < 2147483648.0)
        op.code = static_cast<int>(s.fields[0].number);
    summary_.operations.push_back(std::move(op));
    operation_ = static_cast<int>(summary_.operations.size()) - 1;
    Event e;
    e.type = Event::Type::Operation;
    e.line = s.line;
    e.tool = tool_;
    e.operation = operation_;
    sink_.event(e, summary_);
}

// Text and line number go into two lists that must grow together, since the same index ties them.
void ToolpathBuilder::warn(size_t line, const std::string& message) {
    summary_.warnings.push_back("line " + std::to_string(line) + ": " + message);
    summary_.warningLines.push_back(line);
}

// Fields from..from+count-1 as numbers; an error naming the statement otherwise.
bool ToolpathBuilder::numbers(const Statement& s, size_t from, size_t count, double* out) {
    // The caller must have checked that the fields exist; there is no bounds test here. On failure
    // `out` may be partly filled. The message counts fields from 1, so index 0 is reported as
    // field 1.
    for (size_t i = 0; i < count; ++i) {
        const Field& f = s.fields[from + i];
        if (!f.isNumber)
            return fail(s, tools::fill(tools::Text::FieldNotNumber,
                                      {upperCase(s.major), std::to_string(from + i + 1), std::string(f.text)}));
        out[i] = f.number;
    }
    return true;
}

// The tool entry for the next motion: the tool last loaded with the cutter
// in force now (CUTTER is modal and may come before or after the LOADTL), so a
// tool number used with two cutters gives two entries.
int ToolpathBuilder::currentTool(size_t line) {
    // The usual case for a move: nothing about the tool changed since the last lookup. Only a load
    // or a CUTTER sets toolDirty_ and forces the search below.
    if (tool_ >= 0 && !toolDirty_) return tool_;
    toolDirty_ = false;
    for (size_t i = 0; i < summary_.tools.size(); ++i) {
        const Tool& t = summary_.tools[i];
        if (t.number == loadedNumber_ && t.turret == loadedTurret_ &&
            sameValue(t.diameter, cutterDiameter_) && sameValue(t.cornerRadius, cutterCorner_)) {
            // Switching to an entry that already existed marks it as moved, so a later CUTTER
            // cannot rewrite the cutter that its earlier moves were made with.
            if (static_cast<int>(i) != tool_) toolMoved_ = true;  // not a new entry
            tool_ = static_cast<int>(i);
            return tool_;
        }
    }
    // A CUTTER after the load of a tool that has not moved yet describes it.
    if (tool_ >= 0 && !toolMoved_ && summary_.tools[static_cast<size_t>(tool_)].number == loadedNumber_ &&
        loadedNumber_ >= 0) {
        // The load itself already made an entry with the cutter in force then. For LOADTL/5
        // followed by CUTTER/10 before any move, that entry is corrected in place; after a move,
        // the same CUTTER leads to a second entry for tool 5.
        Tool& t = summary_.tools[static_cast<size_t>(tool_)];
        t.diameter = cutterDiameter_;
        t.cornerRadius = cutterCorner_;
        t.cutter = cutterText_;
        return tool_;
    }
    Tool t;
    t.number = loadedNumber_;
    t.turret = loadedTurret_;
    t.diameter = cutterDiameter_;
    t.cornerRadius = cutterCorner_;
    t.length = loadedLength_;
    t.offset = loadedOffset_;
    t.position = loadedPosition_;
    t.cutter = cutterText_;
    t.description = description_;
    t.info = toolInfo_;
    // Motion before any tool load still needs an entry; it then takes the line of the statement
    // that asked for it.
    t.line = loadedNumber_ >= 0 ? loadedLine_ : line;
    summary_.tools.push_back(std::move(t));
    tool_ = static_cast<int>(summary_.tools.size()) - 1;
    toolMoved_ = false;
    return tool_;
}

// Before a UNITS statement the value is taken to be in the file's units already. After one, any
// unit word but INCH counts as millimetres: 10 inches a minute becomes 254 in a millimetre file,
// and 254 millimetres becomes 10 in an inch file.
double ToolpathBuilder::toFileUnits(double v, bool inch) {
    bool fileInch = summary_.units.empty() ? inch : summary_.units == "INCH";
    if (inch == fileInch) return v;
    return inch ? v * 25.4 : v / 25.4;
}

// The one way from a segment to the sink. The totals are raised first, so the summary handed over
// already counts this segment.
void ToolpathBuilder::deliver(Segment& seg) {
    // This has to come before the tool list is indexed, as it may add an entry or change the
    // cutter of the one in use.
    seg.tool = currentTool(seg.line);
    seg.operation = operation_;
    seg.state = state_;
    // Set only after the lookup, so that the first move of a tool can still take up a CUTTER given
    // since its load.
    toolMoved_ = true;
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
    case SegmentType::Thread:
        ++t.threads;
        ++summary_.threads;
        break;
    }
    // The surface data is attached but not used up here. The caller clears the flag, so the
    // approach move and the hole made from one statement both carry it.
    if (pendingSurface_) {
        seg.hasSurface = true;
        seg.contact = contact_;
        seg.surface = surface_;
    }
    sink_.segment(seg, summary_);
}

// A hole of the cycle in force at `local` (as written, in the frame), reached
// from the position before it by a rapid to the clearance point above it. The
// cycle's levels are measured along the tool axis in the frame, and the
// hole's points then go to world coordinates.
void ToolpathBuilder::addHole(const Statement& s, Vec3 local, const Segment& seg) {
    double l = length(localAxis_);
    Vec3 la = (l > 0.0 && std::isfinite(l)) ? (1.0 / l) * localAxis_ : Vec3{0, 0, 1};
    double level = dot(local, la);
    // Levels are absolute heights along the unit axis, not distances from the hole's point. A
    // point at z = 2 with FEDTO -10 is shifted by -12 and ends at z = -10. A level that was not
    // given leaves the point where it is.
    auto at = [&](double v) { return worldPoint(std::isfinite(v) ? local + (v - level) * la : local); };
    const Vec3 p = worldPoint(local);
    const Vec3 a = worldVector(la);
    Segment hole = seg;
    hole.type = SegmentType::Hole;
    hole.point = p;
    hole.top = at(cycleRapto_);
    hole.bottom = at(cycleFedto_);
    // The clearance is the RTRCTO level, or else the RAPTO level. If neither was given it falls
    // back to the hole's own point.
    Vec3 clearance = std::isfinite(cycleRtrcto_) ? at(cycleRtrcto_) : hole.top;
    if (havePosition_ && (clearance.x != position_.x || clearance.y != position_.y ||
                          clearance.z != position_.z)) {
        Segment move = seg;
        move.rapid = true;
        move.toHole = true;
        move.end = clearance;
        deliver(move);
    }
    // The hole begins and ends at the clearance point, so the next move starts there rather than
    // at the programmed point.
    hole.start = hole.end = clearance;
    hole.fedto = cycleFedto_;
    hole.rapto = cycleRapto_;
    hole.rtrcto = cycleRtrcto_;
    hole.dwell = cycleDwell_;
    hole.increment = cycleIncr_;
    hole.cycleFeed = cycleFeed_;
    hole.cycleFeedPerRev = cycleFeedPerRev_;
    hole.feedOut = cycleFeedOut_;
    hole.cycle = cycleWord_;
    // The lookup is repeated because the approach move may have been skipped, in which case no
    // tool entry need exist yet.
    hole.diameter = summary_.tools[static_cast<size_t>(currentTool(s.line))].diameter;
    for (Vec3 q : {p, hole.top, hole.bottom, clearance}) summary_.bounds.add(q);
    if (!std::isnan(hole.diameter)) {
        double r = 0.5 * std::fabs(hole.diameter);
        // A disc of radius r square to the unit axis reaches r·sqrt(1 - a.x²) along x, and
        // likewise for y and z. For an axis along Z that is r, r and 0. The max guards against a
        // component that rounding has put just above 1, which would give the root of a negative
        // number.
        Vec3 e{r * std::sqrt(std::max(0.0, 1.0 - a.x * a.x)),
               r * std::sqrt(std::max(0.0, 1.0 - a.y * a.y)),
               r * std::sqrt(std::max(0.0, 1.0 - a.z * a.z))};
        for (Vec3 q : {p, hole.bottom}) {
            summary_.bounds.add(q - e);
            summary_.bounds.add(q + e);
        }
    }
    deliver(hole);
    position_ = clearance;
    positionLine_ = s.line;
}

bool ToolpathBuilder::addGoto(const Statement& s) {
    size_t n = s.fields.size();
    if (n != 3 && n != 6)
        return fail(s, tools::fill(tools::Text::NeedsNumbers, {"GOTO", "3 or 6 numbers", std::to_string(n)}));
    // The numbers straight from the fields, and on in registers: through
    // memory, the point and the axis would be read back in wider loads than
    // were stored, which waits for the stores.
    const Field* f = s.fields.data();
    // One field that is not a number sends the statement through numbers(), which fails at that
    // field and words the error. Neither the totals nor the position have changed by then.
    for (size_t i = 0; i < n; ++i) {
        if (!f[i].isNumber) {
            double v[6];
            return numbers(s, 0, n, v);
        }
    }
    ++summary_.gotos;
    if (n == 3) return moveTo(s, f[0].number, f[1].number, f[2].number, false, 0.0, 0.0, 0.0);
    return moveTo(s, f[0].number, f[1].number, f[2].number, true, f[3].number, f[4].number, f[5].number);
}

// One move of GOTO or GODLTA to p: a line, the end of a pending arc or a hole
// of the cycle in force.
bool ToolpathBuilder::moveTo(const Statement& s, double x, double y, double z, bool hasAxis, double ax,
                             double ay, double az) {
    const Vec3 local{x, y, z};
    const Vec3 p = frameOn_ ? worldPoint(local) : local;
    // One segment kept for the moves: clearing all of it for each move costs
    // more than the move. What a move sets, it sets every time; the rest
    // stays as a fresh segment has it.
    Segment& seg = move_;
    seg.rapid = false;
    seg.hasSurface = false;
    seg.contact = seg.surface = Vec3{};
    seg.line = s.line;
    seg.startLine = havePosition_ ? positionLine_ : 0;
    // Without a known position the start is set to the end. In that case no line or arc is
    // delivered, and the move only establishes the position.
    seg.start = havePosition_ ? position_ : p;
    seg.end = p;
    seg.hasAxis = hasAxis;
    if (hasAxis) {
        // The axis is modal: later moves without one reuse it. It is kept as written for the cycle
        // levels and for later frames, and in world form for the segment.
        localAxis_ = {ax, ay, az};
        axis_ = frameOn_ ? worldVector(localAxis_) : localAxis_;
        seg.axis = axis_;
        ++summary_.axisPoints;
    } else {
        seg.axis = axis_;
    }
    // rapidNext_ covers one move and is cleared at the end of this method, while rapidLevel_ holds
    // from RAPD1 to RAPD0.
    bool rapid = rapidNext_ || rapidLevel_;
    // A cycle drills only at feed moves: a rapid passes through as a plain line, and a pending
    // circle takes precedence over the cycle.
    bool hole = cycleOn_ && !rapid && !pendingCircle_;
    if (!hole) summary_.bounds.add(p);

    if (pendingCircle_) {
        Segment arc = *pendingCircle_;
        pendingCircle_.reset();
        arc.line = s.line;
        arc.startLine = seg.startLine;
        arc.start = seg.start;
        arc.end = p;
        arc.hasAxis = seg.hasAxis;
        arc.axis = seg.axis;
        if (!havePosition_) {
            warn(pendingCircleLine_, std::string(tools::text(tools::Text::CircleNoStart)));
        } else {
            // Start and end are split into a height along the circle's axis and a part square to
            // it. The heights make the helix, the lengths of the square parts the two radii. This
            // needs a unit axis, which the CIRCLE branch sets up.
            Vec3 us = arc.start - arc.centre, ue = p - arc.centre;
            Vec3 n3 = arc.circleAxis;
            double hs = dot(us, n3), he = dot(ue, n3);
            us = us - hs * n3;
            ue = ue - he * n3;
            double rs = length(us), re = length(ue);
            if (length(n3) == 0.0) {
                warn(pendingCircleLine_, std::string(tools::text(tools::Text::CircleNoAxis)));
                // An arc that cannot be built is replaced by a straight line to the same end
                // point, so the path stays connected.
                deliver(seg);
            } else if (!std::isfinite(rs + re + hs + he)) {
                warn(pendingCircleLine_, std::string(tools::text(tools::Text::CircleEndOutOfRange)));
                deliver(seg);
            } else if (!(rs > 1e-12) || !(re > 1e-12)) {
                warn(pendingCircleLine_, std::string(tools::text(tools::Text::CircleOnAxis)));
                deliver(seg);
            } else {
                // The start direction is angle zero, and arcV lies a quarter turn on,
                // counter-clockwise about the circle's axis. The radii come from the actual
                // points; the CIRCLE's own radius is carried along but not used here.
                arc.arcU = (1.0 / rs) * us;
                arc.arcV = cross(n3, arc.arcU);
                arc.startRadius = rs;
                arc.endRadius = re;
                arc.startHeight = hs;
                arc.endHeight = he;
                // An end that meets the start is a full circle, not an empty arc. The tolerance
                // grows with the radius: 1e-7 up to radius 1, and 1e-5 at radius 100.
                if (length(ue - us) <= 1e-7 * std::max(1.0, rs)) {
                    arc.sweep = kTwoPi;
                } else {
                    // The arc runs counter-clockwise about its axis, so a negative angle goes the
                    // long way round. An end at -90 degrees gives a sweep of 270 degrees.
                    double theta = std::atan2(dot(ue, arc.arcV), dot(ue, arc.arcU));
                    arc.sweep = theta > 0.0 ? theta : theta + kTwoPi;
                }
                double ext[2];
                // The end point alone would miss the bulge of the arc, so the points where it
                // turns back in x, y and z are added as well.
                for (Vec3 d : {Vec3{1, 0, 0}, Vec3{0, 1, 0}, Vec3{0, 0, 1}}) {
                    int k = arc.arcExtremes(d, ext);
                    for (int i = 0; i < k; ++i) summary_.bounds.add(arc.arcPoint(ext[i]));
                }
                deliver(arc);
            }
        }
    } else if (hole) {
        // This branch returns on its own because addHole has left the position at the clearance
        // point, which the code at the end of the method would overwrite with the programmed
        // point.
        addHole(s, local, seg);
        rapidNext_ = false;
        pendingSurface_ = false;
        havePosition_ = true;
        return true;
    } else if (havePosition_) {
        seg.rapid = rapid;
        deliver(seg);
    }

    rapidNext_ = false;
    pendingSurface_ = false;
    position_ = p;
    positionLine_ = s.line;
    havePosition_ = true;
    return true;
}

namespace {

// The value after keyword `word` among the fields, if it is a number.
bool valueAfter(const Statement& s, std::string_view word, double& out) {
    // Takes the first occurrence of the word that a number follows, skipping any without one.
    // `out` is untouched when nothing is found, which callers use to keep a default.
    for (size_t i = 0; i + 1 < s.fields.size(); ++i)
        if (equalsWord(s.fields[i].text, word) && s.fields[i + 1].isNumber) {
            out = s.fields[i + 1].number;
            return true;
        }
    return false;
}

bool hasWord(const Statement& s, std::string_view word) {
    for (const Field& f : s.fields)
        if (equalsWord(f.text, word)) return true;
    return false;
}

// The fields as written, upper-cased, joined by `separator`.
std::string joinedWords(const Statement& s, char separator) {
    std::string text;
    for (const Field& f : s.fields) {
        if (!text.empty()) text.push_back(separator);
        text.append(upperCase(f.text));
    }
    return text;
}

void addOnce(std::vector<std::string>& list, const std::string& text) {
    if (!text.empty() && std::find(list.begin(), list.end(), text) == list.end()) list.push_back(text);
}

// IPM, MMPM, IPR, MMPR: the unit and the mode of a feed word.
bool feedWord(std::string_view w, bool& inch, bool& perRev) {
    // Both results are left alone for any other word, so a caller may try each field in turn
    // without losing what an earlier one set.
    if (equalsWord(w, "IPM") || equalsWord(w, "IPR")) inch = true;
    else if (equalsWord(w, "MMPM") || equalsWord(w, "MMPR")) inch = false;
    else return false;
    perRev = w.back() == 'R' || w.back() == 'r';
    return true;
}

// Statements that say something about the program but do not move the tool.
bool isInformational(const Statement& s) {
    static const char* const words[] = {"PARTNO", "PPRINT", "INSERT", "REMARK", "SELECT", "SELCTL",
                                        "OPERTN", "DISPLY", "EVENT", "CUTCOM", "ROW", "OPSTOP",
                                        "MACHIN", "CLPRNT"};
    for (const char* w : words)
        if (s.majorIs(w)) return true;
    return false;
}

}  // namespace

bool ToolpathBuilder::addFeed(const Statement& s) {
    // Starting from the file's own unit means a bare number is stored unconverted, as a feed per
    // minute.
    bool inch = summary_.units == "INCH", perRev = false;
    double rate = kNaN;
    for (const Field& f : s.fields) {
        if (f.isNumber) {
            if (std::isnan(rate)) rate = f.number;
        } else if (!feedWord(f.text, inch, perRev) && !f.text.empty() && !equalsWord(f.text, "FPM")) {
            // RAPID and other words: not a feed this model can time.
            rate = kNaN;
            break;
        }
    }
    if (s.fields.empty() || std::isnan(rate)) {
        // The modal feed stays as it was; only the next move becomes rapid, so feed moves after it
        // run at the earlier rate.
        if (hasWord(s, "RAPID")) rapidNext_ = true;
        return true;
    }
    state_.feed = toFileUnits(rate, inch);
    state_.feedPerRev = perRev;
    return true;
}

bool ToolpathBuilder::addSpindle(const Statement& s) {
    std::string text = joinedWords(s, ' ');
    addOnce(summary_.spindleSpeeds, text);
    if (tool_ >= 0) addOnce(summary_.tools[static_cast<size_t>(tool_)].spindleSpeeds, text);
    // Only the on flag changes. The speed is remembered, so a later SPINDL/ON can pick it up.
    if (hasWord(s, "OFF")) {
        state_.spindleOn = false;
        return true;
    }
    double v = kNaN;
    for (const Field& f : s.fields)
        if (f.isNumber) {
            v = std::fabs(f.number);
            break;
        }
    // Surface speed and rpm exclude each other, so setting one clears the other to NaN. The first
    // number in the statement is taken as the speed, without its sign.
    if (hasWord(s, "SMM") || hasWord(s, "SFM")) {
        state_.surfaceSpeed = v;
        state_.surfaceFeet = hasWord(s, "SFM");
        state_.rpm = kNaN;
        double m;
        state_.maxRpm = valueAfter(s, "MAXRPM", m) ? m : kNaN;
        state_.spindleOn = !std::isnan(v);
    } else if (!std::isnan(v)) {
        state_.rpm = v;
        state_.surfaceSpeed = kNaN;
        state_.spindleOn = true;
    } else if (hasWord(s, "ON")) {
        // ON without a number counts only if some speed was set earlier.
        state_.spindleOn = !std::isnan(state_.rpm) || !std::isnan(state_.surfaceSpeed);
    }
    return true;
}

bool ToolpathBuilder::addToolLoad(const Statement& s) {
    const size_t n = s.fields.size();
    const bool turret = s.majorIs("TURRET");
    if (n == 0 || !s.fields[0].isNumber) return fail(s, tools::fill(tools::Text::NeedsToolNumber, {upperCase(s.major)}));
    double v = s.fields[0].number;
    // Written as a negated comparison so that NaN is refused together with numbers too large for
    // the int cast.
    if (!(std::fabs(v) < 2147483648.0)) return fail(s, tools::fill(tools::Text::ToolNumberRange, {upperCase(s.major)}));
    ++summary_.toolChanges;
    loadedNumber_ = static_cast<int>(v);
    loadedTurret_ = turret;
    loadedLine_ = s.line;
    loadedLength_ = kNaN;
    loadedOffset_ = -1;
    loadedPosition_.clear();
    double x;
    if (turret) {
        summary_.lathe = true;
        // TURRET gives its values by place: second the offset, third the length, fifth the
        // position. LOADTL names them with keywords instead.
        if (n > 1 && s.fields[1].isNumber && std::fabs(s.fields[1].number) < 2147483648.0)
            loadedOffset_ = static_cast<int>(s.fields[1].number);
        if (n > 2 && s.fields[2].isNumber) loadedLength_ = s.fields[2].number;
        if (n > 4 && !s.fields[4].isNumber) loadedPosition_ = upperCase(s.fields[4].text);
    } else {
        if (valueAfter(s, "LENGTH", x)) loadedLength_ = x;
        if (valueAfter(s, "OSETNO", x) && std::fabs(x) < 2147483648.0) loadedOffset_ = static_cast<int>(x);
    }
    toolDirty_ = true;
    // Dropping the index makes the lookup search from scratch, and keeps it from treating the
    // previous tool's entry as the one a new cutter describes.
    tool_ = -1;
    int index = currentTool(s.line);
    Tool& t = summary_.tools[static_cast<size_t>(index)];
    ++t.loads;
    // A new entry has these values already. They matter for a tool loaded before, where only the
    // gaps are filled and earlier values stay.
    if (std::isnan(t.length)) t.length = loadedLength_;
    if (t.offset < 0) t.offset = loadedOffset_;
    if (t.description.empty()) t.description = description_;
    if (t.info.empty()) t.info = toolInfo_;
    // Cleared once this load has used them, so that the next tool does not inherit this one's
    // texts. The PPRINT lines must therefore come before the load they describe.
    toolInfo_.clear();
    description_.clear();
    state_.spindleOn = false;
    Event e;
    e.type = Event::Type::ToolChange;
    e.line = s.line;
    e.tool = index;
    sink_.event(e, summary_);
    return true;
}

// The tool-information PPRINT lines that come with a tool definition.
void ToolpathBuilder::addToolInfo(const Statement& s) {
    std::string_view t = s.minor;
    while (!t.empty() && t.front() == ' ') t.remove_prefix(1);
    static const char* const keys[] = {"VELMARC TOOL ", "DESCRIPTION:", "TAPER ANGLE:", "NUM FLUTES:",
                                       "MATERIAL:", "TIP RADIUS:", "ORIENTATION:"};
    for (const char* k : keys) {
        if (t.substr(0, std::strlen(k)) != k) continue;
        if (std::string_view(k) == "VELMARC TOOL " && t.find("LIBRARY NUMBER") != std::string_view::npos)
            toolInfo_.clear();  // the first line of a tool's information
        toolInfo_.emplace_back(t);
        if (std::string_view(k) == "DESCRIPTION:") {
            std::string_view d = t.substr(std::strlen(k));
            while (!d.empty() && d.front() == ' ') d.remove_prefix(1);
            while (!d.empty() && d.back() == ' ') d.remove_suffix(1);
            // Held here until a tool entry is made or loaded; a later DESCRIPTION line before that
            // replaces it.
            description_ = d;
        }
        return;
    }
}

bool ToolpathBuilder::addCycle(const Statement& s) {
    const size_t n = s.fields.size();
    if (n == 0 || s.fields[0].isNumber || s.fields[0].text.empty())
        return fail(s, std::string(tools::text(tools::Text::CycleNeedsWord)));
    if (equalsWord(s.fields[0].text, "OFF")) {
        // The levels stay stored but have no effect while the flag is off, and the next drilling
        // cycle sets all of them anew.
        cycleOn_ = false;
        return true;
    }
    double fedto = kNaN;
    bool haveDepth = valueAfter(s, "FEDTO", fedto);
    std::string word = upperCase(s.fields[0].text);
    if (!haveDepth && (word == "TURN" || word == "FACE")) {
        // A lathe roughing cycle: its moves follow as GOTO statements.
        ++summary_.roughingCycles;
        cycleOn_ = false;
        return true;
    }
    ++summary_.cycles;
    cycleOn_ = true;
    cycleWord_ = -1;
    // Each cycle word is stored once in the summary and holes carry its index, so the list may
    // grow but its order must not change.
    for (size_t i = 0; i < summary_.cycleWords.size(); ++i)
        if (summary_.cycleWords[i] == word) cycleWord_ = static_cast<int>(i);
    if (cycleWord_ < 0) {
        summary_.cycleWords.push_back(word);
        cycleWord_ = static_cast<int>(summary_.cycleWords.size()) - 1;
    }
    cycleFedto_ = fedto;
    double x;
    // A level missing from this statement becomes NaN instead of keeping the previous cycle's
    // value, which lets addHole choose its fallback.
    cycleRapto_ = valueAfter(s, "RAPTO", x) ? x : kNaN;
    cycleRtrcto_ = valueAfter(s, "RTRCTO", x) ? x : kNaN;
    cycleDwell_ = valueAfter(s, "DWELL", x) && std::isfinite(x) && x > 0.0 ? x : 0.0;
    cycleIncr_ = valueAfter(s, "INCR", x) && std::isfinite(x) && x > 0.0 ? x : 0.0;
    cycleFeed_ = kNaN;
    cycleFeedPerRev_ = false;
    // Field 0 is the cycle word, so the search starts after it. There is no early exit: if several
    // feed words come with a number, the last one counts.
    for (size_t i = 1; i + 1 < n; ++i) {
        bool inch, perRev;
        if (feedWord(s.fields[i].text, inch, perRev) && s.fields[i + 1].isNumber) {
            cycleFeed_ = toFileUnits(s.fields[i + 1].number, inch);
            cycleFeedPerRev_ = perRev;
        }
    }
    cycleFeedOut_ = word == "TAP" || word == "LTAP" || word == "RIGID" || word == "LRIGID" ||
                    word == "REAM" || word == "BORE" || word == "BKBORE";
    return true;
}

// THRDSQ/hand,IN|OUT,START,z,n,LENGTH,l,DIAMTR,d1,d2[,TAPER,z,d,angle],INCR,i1,i2,...,PITCH,p,REPEAT,r
bool ToolpathBuilder::addThread(const Statement& s) {
    summary_.lathe = true;
    double startZ, len;
    if (!valueAfter(s, "START", startZ) || !valueAfter(s, "LENGTH", len)) {
        ++summary_.passedOver["THRDSQ"];
        warn(s.line, std::string(tools::text(tools::Text::ThreadNoLength)));
        return true;
    }
    size_t at = 0;
    // The bound leaves room for the two diameters after the word, so the loop stops early if they
    // cannot exist and the check below reports it. The statement is then counted as passed over
    // with a warning, not an error.
    for (; at + 2 < s.fields.size(); ++at)
        if (equalsWord(s.fields[at].text, "DIAMTR")) break;
    if (at + 2 >= s.fields.size() || !s.fields[at + 1].isNumber || !s.fields[at + 2].isNumber) {
        ++summary_.passedOver["THRDSQ"];
        warn(s.line, std::string(tools::text(tools::Text::ThreadNoDiameter)));
        return true;
    }
    const double d1 = s.fields[at + 1].number, d2 = s.fields[at + 2].number;
    Segment seg;
    seg.type = SegmentType::Thread;
    seg.line = s.line;
    seg.inward = hasWord(s, "IN");
    double r0, r1, depth;
    size_t t = 0;
    for (; t + 3 < s.fields.size(); ++t)
        if (equalsWord(s.fields[t].text, "TAPER")) break;
    if (t + 3 < s.fields.size() && s.fields[t + 2].isNumber && s.fields[t + 3].isNumber) {
        // Tapered: DIAMTR gives 0 and twice the depth, TAPER the start
        // diameter and the angle (its sign turned for an inward thread).
        r0 = 0.5 * s.fields[t + 2].number;
        // With a start diameter of 20, LENGTH 10 and an angle of 45, the radii are 10 and 20 for
        // an outward thread; the turned sign gives 10 and 0 for an inward one.
        double angle = s.fields[t + 3].number * (seg.inward ? -1.0 : 1.0);
        r1 = r0 + std::fabs(len) * std::tan(angle * std::numbers::pi / 180.0);
        depth = 0.5 * std::fabs(d2 - d1);
    } else {
        // Without a taper the first diameter sets the radius and half the difference the depth: 20
        // and 17 give radius 10 and depth 1.5.
        r0 = r1 = 0.5 * d1;
        depth = 0.5 * std::fabs(d2 - d1);
    }
    // The radius is laid along x and the thread runs towards -Z whatever the sign of LENGTH. The
    // builder's current position is not moved by a thread.
    seg.start = {r0, 0.0, startZ};
    seg.end = {r1, 0.0, startZ - std::fabs(len)};
    seg.threadDepth = depth;
    double pitch;
    seg.pitch = valueAfter(s, "PITCH", pitch) ? pitch : kNaN;
    // Zero stands for not given, since valueAfter leaves them alone when the word is missing. Only
    // the first number after INCR is used.
    double incr = 0.0, repeat = 0.0;
    valueAfter(s, "INCR", incr);
    valueAfter(s, "REPEAT", repeat);
    // A depth of 1.5 in steps of 0.5 gives 3 passes; a quotient printed as 3.00001 still gives 3
    // because 1e-4 is taken off before rounding up. A missing step, or one not smaller than the
    // depth, leaves a single pass. The cap comes before the cast to keep it in range.
    int passes = 1;
    // Printed to a few decimals, the depth may exceed a whole number of
    // increments by a rounding step.
    if (incr > 0.0 && depth > incr && std::isfinite(depth / incr))
        passes = static_cast<int>(std::min(10000.0, std::ceil(depth / incr - 1e-4)));
    if (repeat > 0.0 && repeat < 10000.0) passes += static_cast<int>(repeat);
    seg.passes = passes;
    seg.axis = {0, 0, 1};
    // An inward thread is cut towards a larger radius and an outward one towards the axis, so the
    // bounds grow on the matching side.
    double inside = seg.inward ? depth : -depth;
    for (Vec3 q : {seg.start, seg.end, seg.start + Vec3{inside, 0, 0}, seg.end + Vec3{inside, 0, 0}})
        summary_.bounds.add(q);
    deliver(seg);
    return true;
}

bool ToolpathBuilder::add(const Statement& s) {
    // Each statement starts with a clear error flag. Comments return before the circle check, so
    // they may stand between a CIRCLE and its GOTO.
    failed_ = false;
    if (s.isComment) {
        ++summary_.comments;
        return true;
    }
    ++summary_.statements;
    summary_.lastStatementLine = s.line;
    assignUpper(summary_.lastMajor, s.major);
    if (pendingCircle_ && !s.majorIs("GOTO")) {
        // The CIRCLE is dropped; the statement is taken as usual.
        fail(s, tools::fill(tools::Text::CircleWithoutGoto, {std::to_string(pendingCircleLine_), upperCase(s.major)}));
        // Dropped before the statement runs, or a GODLTA would take it as its own arc. If the
        // statement then fails too, the circle's error is the one kept, and the result is false
        // even when the statement itself succeeds.
        pendingCircle_.reset();
        addStatement(s);
        failed_ = true;
        return false;
    }
    return addStatement(s);
}

bool ToolpathBuilder::addStatement(const Statement& s) {
    const size_t n = s.fields.size();
    if (s.majorIs("GOTO")) return addGoto(s);
    if (s.majorIs("RAPID")) {
        rapidNext_ = true;
    } else if (s.majorIs("RAPD1")) {
        rapidLevel_ = true;
    } else if (s.majorIs("RAPD0")) {
        rapidLevel_ = false;
    } else if (s.majorIs("FEDRAT")) {
        // Cleared before addFeed runs, because FEDRAT/RAPID sets the flag again there. In the
        // other order that rapid would be lost.
        rapidNext_ = false;
        return addFeed(s);
    } else if (s.majorIs("MULTAX")) {
        ++summary_.multax;
        // Three-axis motion: the tool axis is the frame's +Z until a GOTO gives one.
        if (!s.fields.empty() && equalsWord(s.fields[0].text, "OFF")) {
            localAxis_ = {0, 0, 1};
            axis_ = worldVector(localAxis_);
        }
    } else if (s.majorIs("FROM")) {
        if (n != 3 && n != 6) return fail(s, tools::fill(tools::Text::NeedsNumbers, {"FROM", "3 or 6 numbers", std::to_string(n)}));
        double v[6];
        if (!numbers(s, 0, n, v)) return false;
        ++summary_.froms;
        // FROM only places the tool: no segment is made, and the next move starts here.
        position_ = worldPoint({v[0], v[1], v[2]});
        positionLine_ = s.line;
        if (n == 6) {
            localAxis_ = {v[3], v[4], v[5]};
            axis_ = worldVector(localAxis_);
        }
        havePosition_ = true;
        summary_.bounds.add(position_);
    } else if (s.majorIs("GODLTA")) {
        if (n != 1 && n != 3) return fail(s, tools::fill(tools::Text::NeedsNumbers, {"GODLTA", "1 or 3 numbers", std::to_string(n)}));
        double v[3];
        if (!numbers(s, 0, n, v)) return false;
        ++summary_.deltas;
        // With no position yet, the step is taken from the frame's origin, and recording it as the
        // position lets moveTo draw the line.
        Vec3 from = havePosition_ ? position_ : worldPoint(Vec3{});
        havePosition_ = true;
        position_ = from;
        double l = length(localAxis_);
        Vec3 a = l > 0.0 && std::isfinite(l) ? (1.0 / l) * localAxis_ : Vec3{0, 0, 1};
        // One number is a distance along the tool axis: 5 with the axis on Z takes (1, 2, 3) to
        // (1, 2, 8). Three numbers are a step in x, y and z.
        Vec3 d = n == 3 ? Vec3{v[0], v[1], v[2]} : v[0] * a;
        // The move in the frame, from the position expressed in it.
        const Vec3 to = localPoint(from) + d;
        return moveTo(s, to.x, to.y, to.z, false, 0.0, 0.0, 0.0);
    } else if (s.majorIs("CIRCLE")) {
        if (n != 7) return fail(s, tools::fill(tools::Text::NeedsNumbers, {"CIRCLE", "7 numbers (centre, axis, radius)", std::to_string(n)}));
        double v[7];
        if (!numbers(s, 0, 7, v)) return false;
        Vec3 axis{v[3], v[4], v[5]};
        double l = length(axis);
        Segment arc;
        arc.type = SegmentType::Arc;
        arc.centre = worldPoint({v[0], v[1], v[2]});
        // A zero vector marks an unusable axis. moveTo recognises it by its length, warns, and
        // draws a line instead of the arc.
        arc.circleAxis = (l > 1e-12 && std::isfinite(l)) ? worldVector((1.0 / l) * axis) : Vec3{0, 0, 0};
        arc.radius = v[6];
        pendingCircle_ = arc;
        pendingCircleLine_ = s.line;
    } else if (s.majorIs("SRFVCT")) {
        if (n != 6) return fail(s, tools::fill(tools::Text::NeedsNumbers, {"SRFVCT", "6 numbers", std::to_string(n)}));
        double v[6];
        if (!numbers(s, 0, 6, v)) return false;
        // Converted with the frame in force now and held for the next move, even if an MCS comes
        // in between.
        contact_ = worldPoint({v[0], v[1], v[2]});
        surface_ = worldVector({v[3], v[4], v[5]});
        pendingSurface_ = true;
        ++summary_.surfaceVectors;
    } else if (s.majorIs("LOADTL") || s.majorIs("TURRET")) {
        return addToolLoad(s);
    } else if (s.majorIs("CUTTER")) {
        if (n == 0 || !s.fields[0].isNumber) return fail(s, std::string(tools::text(tools::Text::CutterNeedsDiameter)));
        ++summary_.cutters;
        cutterDiameter_ = s.fields[0].number;
        cutterCorner_ = (n > 1 && s.fields[1].isNumber) ? s.fields[1].number : kNaN;
        cutterText_ = std::string(s.text);
        // The entry is not looked up here, because a LOADTL may still follow; the next load, move
        // or hole settles it.
        toolDirty_ = true;
    } else if (s.majorIs("CYCLE")) {
        return addCycle(s);
    } else if (s.majorIs("THRDSQ")) {
        return addThread(s);
    } else if (s.majorIs("SPINDL")) {
        return addSpindle(s);
    } else if (s.majorIs("COOLNT")) {
        std::string text = joinedWords(s, ',');
        addOnce(summary_.coolants, text);
        if (tool_ >= 0) addOnce(summary_.tools[static_cast<size_t>(tool_)].coolants, text);
    } else if (s.majorIs("DELAY")) {
        if (n == 0 || !s.fields[0].isNumber) return fail(s, std::string(tools::text(tools::Text::DelayNeedsTime)));
        Event e;
        e.type = Event::Type::Dwell;
        e.line = s.line;
        double v = s.fields[0].number;
        // A dwell in revolutions needs the rpm: 2 revolutions at 600 rpm last 0.2 seconds. With no
        // positive rpm, as under constant surface speed, the time is NaN, not zero.
        if (hasWord(s, "REV")) e.seconds = state_.rpm > 0.0 ? 60.0 * v / state_.rpm : kNaN;
        else e.seconds = v;
        e.tool = tool_;
        ++summary_.dwells;
        sink_.event(e, summary_);
    } else if (s.majorIs("STOP")) {
        Event e;
        e.type = Event::Type::Stop;
        e.line = s.line;
        e.tool = tool_;
        ++summary_.stops;
        sink_.event(e, summary_);
    } else if (s.majorIs("UNITS")) {
        if (n == 0 || s.fields[0].isNumber || s.fields[0].text.empty())
            return fail(s, std::string(tools::text(tools::Text::UnitsNeedsWord)));
        std::string word = upperCase(s.fields[0].text);
        if (!summary_.units.empty() && summary_.units != word) summary_.unitsChanged = true;
        summary_.units = word;
    } else if (s.majorIs("MCS")) {
        return addFrame(s);
    } else if (s.majorIs("QUAD")) {
        ++summary_.quads;
    } else if (s.majorIs("END")) {
        summary_.ended = true;
    } else if (s.majorIs("FINI")) {
        summary_.finished = true;
    } else if (isInformational(s)) {
        if (s.majorIs("PPRINT")) addToolInfo(s);
        else if (s.majorIs("OPERTN")) addOperation(s);
        ++summary_.informational[upperCase(s.major)];
    } else {
        // Unknown words are counted by name and do not count as errors, so a file with unfamiliar
        // statements still reads through.
        ++summary_.passedOver[s.major.empty() ? std::string("(no word)") : upperCase(s.major)];
    }
    return true;
}

bool ToolpathBuilder::finish() {
    failed_ = false;
    if (pendingCircle_) {
        // No statement is at hand at the end of the input, so an empty one carries the CIRCLE's
        // line into the error.
        Statement s;
        s.line = pendingCircleLine_;
        return fail(s, std::string(tools::text(tools::Text::CircleAtEnd)));
    }
    return true;
}

bool readToolpath(ByteSource& source, ToolpathSink& sink, ToolpathSummary& summary,
                  ReadError& error, const ToolpathOptions& options, bool stopAtError) {
    StatementReader reader(source);
    ToolpathBuilder builder(sink, options);
    Statement s;
    bool ok = true;
    // Without stopAtError a bad statement only raises the error count in the summary and reading
    // goes on.
    while (reader.next(s)) {
        if (!builder.add(s) && stopAtError) {
            ok = false;
            break;
        }
    }
    if (ok && reader.error()) {
        // An error from the reader itself fails the call even without stopAtError, and the builder
        // is not asked to finish in that case.
        error = *reader.error();
        ok = false;
    } else if (!ok) {
        error = *builder.error();
    } else if (!builder.finish() && stopAtError) {
        error = *builder.error();
        ok = false;
    }
    // Copied on failure as well, so the caller can see how far the reading got.
    summary = builder.summary();
    return ok;
}

std::optional<Toolpath> loadToolpath(std::string_view text, ReadError& error, const ToolpathOptions& options) {
    MemorySource source(text);
    CollectSink sink;
    Toolpath path;
    // A failure discards the segments gathered so far; the caller is left with `error` alone.
    if (!readToolpath(source, sink, path.summary, error, options)) return std::nullopt;
    path.segments = std::move(sink.segments);
    return path;
}

}  // namespace zeftran::apt
