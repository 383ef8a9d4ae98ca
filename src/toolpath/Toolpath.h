// The toolpath an APT file describes: rapid and feed lines, arcs, drilling
// cycles to depth, threads, tool axes, tool changes, feeds, spindle and units,
// built statement by statement and handed to a sink as they are read, so that
// a file of any length streams.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "toolpath/AptReader.h"

namespace zeftran::apt {

struct Vec3 {
    double x = 0.0, y = 0.0, z = 0.0;
};
inline Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vec3 operator*(double k, Vec3 a) { return {k * a.x, k * a.y, k * a.z}; }
inline double dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Vec3 cross(Vec3 a, Vec3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline double length(Vec3 a) { return std::sqrt(dot(a, a)); }

// Axis-aligned extents; empty until the first point.
struct Bounds3 {
    Vec3 min{std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity(),
             std::numeric_limits<double>::infinity()};
    Vec3 max{-std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
             -std::numeric_limits<double>::infinity()};
    bool empty() const { return !(min.x <= max.x); }
    void add(Vec3 p) {
        min.x = std::min(min.x, p.x);
        min.y = std::min(min.y, p.y);
        min.z = std::min(min.z, p.z);
        max.x = std::max(max.x, p.x);
        max.y = std::max(max.y, p.y);
        max.z = std::max(max.z, p.z);
    }
};

enum class SegmentType : uint8_t { Line, Arc, Hole, Thread };

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Feed and spindle in force for a segment. Feeds are in the file's length
// units (UNITS; a FEDRAT in the other unit system is converted).
struct MachineState {
    double feed = kNaN;          // per minute, or per revolution when feedPerRev
    bool feedPerRev = false;
    bool spindleOn = false;      // a SPINDL speed since the tool was loaded, not OFF
    double rpm = kNaN;           // SPINDL/RPM
    double surfaceSpeed = kNaN;  // SPINDL/SMM (m/min) or SFM (ft/min)
    bool surfaceFeet = false;
    double maxRpm = kNaN;        // MAXRPM clause of a surface speed
};

// One piece of the path, from the position before it to `end`; each segment
// starts where the one before it ended, except a thread, which the machine
// cuts on its own and which leaves the position as it was.
struct Segment {
    SegmentType type = SegmentType::Line;
    bool rapid = false;        // Line only: a rapid move (RAPID, or under RAPD1/)
    bool toHole = false;       // Line only: the rapid a cycle makes to a hole's clearance point
    int tool = -1;             // index into ToolpathSummary::tools
    int operation = -1;        // index into ToolpathSummary::operations; -1 before the first
    size_t line = 0;           // first line of the statement that ends the segment
    size_t startLine = 0;      // of the statement that reached `start` (0: none)
    Vec3 start, end;           // Hole: both at the clearance point above the hole
    MachineState state;
    bool hasAxis = false;      // the end GOTO gave a tool axis
    Vec3 axis{0.0, 0.0, 1.0};  // that axis as written, else the last one given

    bool hasSurface = false;   // an SRFVCT came before the end GOTO
    Vec3 contact, surface;

    // Arc: centre, unit circle axis, radius as written and the sweep in
    // radians, counter-clockwise about the axis (right-hand rule), (0, 2π].
    Vec3 centre, circleAxis;
    double radius = 0.0;
    double sweep = 0.0;
    // The arc's own frame: unit vectors from the centre towards the start and
    // a quarter turn on; radii and heights along the axis at both ends.
    Vec3 arcU, arcV;
    double startRadius = 0.0, endRadius = 0.0;
    double startHeight = 0.0, endHeight = 0.0;

    // Hole: the cycle in force and the diameter of the tool in use (NaN when
    // no CUTTER gave it). The cycle's levels are coordinates along the tool
    // axis: the tool rapids from the clearance point (RTRCTO level, `start`)
    // to `top` (RAPTO), feeds to `bottom` (FEDTO), dwells and returns to the
    // clearance point. A level the CYCLE does not give is that of the point.
    double fedto = kNaN, rapto = kNaN, rtrcto = kNaN;
    double dwell = 0.0;          // seconds at the bottom
    double increment = 0.0;      // peck depth (DEEP, BRKCHP)
    double cycleFeed = kNaN;     // the CYCLE's own feed, converted as FEDRAT
    bool cycleFeedPerRev = false;
    bool feedOut = false;        // leaves the hole at feed (TAP, REAM, BORE, ...)
    int cycle = -1;  // index into ToolpathSummary::cycleWords
    double diameter = kNaN;
    Vec3 point, top, bottom;     // point: the hole position as written

    // Thread (THRDSQ): `start` and `end` on the crest, at radius x, along z;
    // the root lies `threadDepth` inside (OUT) or outside (IN) the crest.
    double pitch = kNaN, threadDepth = 0.0;
    int passes = 1;              // infeed passes and REPEAT passes
    bool inward = false;

    // A point of the arc at angle phi (0..sweep) from the start: radius and
    // height along the axis run linearly from the start to the end, so the
    // curve meets both end points exactly (a helix when they differ in height).
    Vec3 arcPoint(double phi) const;
    // Angles within (0, sweep) where the arc's projection on `direction` is
    // extreme (at most two); returns how many.
    int arcExtremes(Vec3 direction, double out[2]) const;
};

struct Tool {
    int number = -1;                  // -1: motion before any tool change
    bool turret = false;              // loaded by TURRET rather than LOADTL
    double diameter = kNaN;
    double cornerRadius = kNaN;
    double length = kNaN;             // LOADTL LENGTH, TURRET length
    int offset = -1;                  // OSETNO, TURRET offset number
    std::string position;             // TURRET position word (FRONT, REAR, ...)
    std::string cutter;               // the CUTTER statement as written
    std::string description;          // PPRINT/DESCRIPTION: ... before the load
    std::vector<std::string> info;    // the tool-information PPRINT texts
    std::vector<std::string> spindleSpeeds, coolants;  // SPINDL, COOLNT while loaded
    size_t line = 0;                  // where it was first loaded
    size_t loads = 0;                 // LOADTL/TURRET statements that loaded it
    size_t feedSegments = 0, rapidSegments = 0, arcs = 0, holes = 0, threads = 0;
};

// What happens between segments: tool changes, dwells and stops take time;
// an operation marker (OPERTN) begins an operation.
struct Event {
    enum class Type : uint8_t { ToolChange, Dwell, Stop, Operation } type = Type::ToolChange;
    size_t line = 0;
    int tool = -1;             // index into ToolpathSummary::tools
    int operation = -1;        // index into ToolpathSummary::operations
    double seconds = 0.0;      // Dwell: NaN when given in revolutions with no RPM
};

// One OPERTN marker: the operation it begins runs to the next marker.
struct Operation {
    size_t line = 0;
    std::string text;          // the statement as written
    int code = -1;             // its first number (-1 if none)
};

// An MCS frame as written: three axis rows and the origin of the frame in
// world coordinates (a point p of the frame lies at origin + p.x·row0 +
// p.y·row1 + p.z·row2).
struct Frame {
    size_t line = 0;
    double m[4][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}};
};
constexpr size_t kFramesKept = 100;  // frames listed in the summary; more are counted

// How statements become segments.
struct ToolpathOptions {
    // Positions, vectors and circles are taken through each MCS frame to
    // world coordinates, as zeftran's -W writes them. Off: as written, for a
    // file whose positions are world positions already (written with -W).
    bool applyFrames = true;
};

// Everything the file told beyond the segments.
struct ToolpathSummary {
    std::vector<Tool> tools;             // in the order of first use
    std::vector<std::string> cycleWords;  // "DRILL", "DEEP", ... as they appear
    std::string units;                   // last UNITS word ("MM", "INCH"); empty if none
    bool unitsChanged = false;           // more than one distinct UNITS word
    Bounds3 bounds;                      // every position, arcs with their bulges,
                                         // holes to depth with their levels, threads
    size_t statements = 0, comments = 0;
    size_t gotos = 0, axisPoints = 0, rapids = 0, feeds = 0, arcs = 0, holes = 0;
    size_t toolChanges = 0, cutters = 0, cycles = 0, frames = 0, quads = 0, multax = 0;
    size_t surfaceVectors = 0, froms = 0, deltas = 0, threads = 0, dwells = 0, stops = 0;
    size_t roughingCycles = 0;           // CYCLE/TURN, CYCLE/FACE without FEDTO
    bool lathe = false;                  // TURRET or THRDSQ seen
    bool ended = false, finished = false;  // END, FINI seen
    size_t lastStatementLine = 0;
    std::string lastMajor;               // of the last statement, upper-cased
    std::vector<std::string> spindleSpeeds;  // "RPM 800 CLW", ... in order of first use
    std::vector<std::string> coolants;       // "FLOOD", "OFF", ...
    // Statements that do not change the path (PARTNO, PPRINT, SELECT, ...).
    std::map<std::string, size_t> informational;
    // Statements the model does not understand, by major word, upper-cased.
    std::map<std::string, size_t> passedOver;
    std::vector<std::string> warnings;         // "line N: ..." for what was drawn by a guess
    std::vector<size_t> warningLines;          // the N of each warning
    std::vector<double> lastFrame;             // the 12 numbers of the last MCS
    std::vector<Frame> frameList;              // the first kFramesKept MCS frames
    bool framesApplied = false;                // positions went through a frame
    std::vector<Operation> operations;         // OPERTN markers in order
    size_t errors = 0;                         // statements that could not be used
};

class ToolpathSink {
public:
    virtual ~ToolpathSink() = default;
    virtual void segment(const Segment& s, const ToolpathSummary& summary) = 0;
    virtual void event(const Event&, const ToolpathSummary&) {}
};

// Turns statements into segments. Errors carry the statement's first line.
class ToolpathBuilder {
public:
    explicit ToolpathBuilder(ToolpathSink& sink, const ToolpathOptions& options = {})
        : sink_(sink), options_(options) {}

    // False with error() set for a statement it cannot use; the statement is
    // passed over and the next one is taken as usual.
    bool add(const Statement& s);
    // After the last statement: a CIRCLE still waiting for its GOTO is an error.
    bool finish();
    // The error of the last statement added, if it could not be used.
    const ReadError* error() const { return failed_ ? &error_ : nullptr; }
    const ToolpathSummary& summary() const { return summary_; }
    const MachineState& state() const { return state_; }
    // The position reached so far, if any.
    const Vec3* position() const { return havePosition_ ? &position_ : nullptr; }

private:
    bool fail(const Statement& s, std::string message);
    bool numbers(const Statement& s, size_t from, size_t count, double* out);
    bool addGoto(const Statement& s);
    // The point and the axis (when hasAxis) as numbers, passed in registers.
    bool moveTo(const Statement& s, double x, double y, double z, bool hasAxis, double ax, double ay, double az);
    bool addCycle(const Statement& s);
    bool addThread(const Statement& s);
    bool addSpindle(const Statement& s);
    bool addFeed(const Statement& s);
    bool addToolLoad(const Statement& s);
    void addToolInfo(const Statement& s);
    void warn(size_t line, const std::string& message);
    int currentTool(size_t line);
    void deliver(Segment& seg);
    void addHole(const Statement& s, Vec3 p, const Segment& seg);
    // A value in the other unit system ("I" or "MM" feed word) in file units.
    double toFileUnits(double v, bool inch);

    // A point or a vector of the frame in force in world coordinates.
    Vec3 worldPoint(Vec3 p) const;
    Vec3 worldVector(Vec3 v) const;
    // A world point in the frame in force: R·(p − o).
    Vec3 localPoint(Vec3 p) const;
    bool addStatement(const Statement& s);
    bool addFrame(const Statement& s);
    void addOperation(const Statement& s);

    ToolpathSink& sink_;
    ToolpathOptions options_;
    ToolpathSummary summary_;
    bool failed_ = false;
    ReadError error_;
    bool frameOn_ = false;     // a frame other than the identity is in force
    Frame frame_;
    double frameOrigin_[3] = {0.0, 0.0, 0.0};  // o' of worldPoint, from frame_
    int operation_ = -1;
    size_t positionLine_ = 0;  // of the statement that reached position_
    Vec3 localAxis_{0.0, 0.0, 1.0};  // axis_ as written, in the frame

    bool havePosition_ = false;
    Vec3 position_;
    int tool_ = -1;
    int loadedNumber_ = -1;  // -1: no tool change yet
    bool loadedTurret_ = false;
    size_t loadedLine_ = 0;
    bool toolDirty_ = true;  // a tool change or CUTTER since tool_ was chosen
    bool toolMoved_ = false;  // tool_ is an entry made before this load, or has moved
    double loadedLength_ = kNaN;
    int loadedOffset_ = -1;
    std::string loadedPosition_;
    std::string cutterText_, description_;
    std::vector<std::string> toolInfo_;  // PPRINT tool information since the last load
    MachineState state_;
    Vec3 axis_{0.0, 0.0, 1.0};  // the last tool axis given
    double cycleRapto_ = kNaN, cycleRtrcto_ = kNaN, cycleDwell_ = 0.0, cycleIncr_ = 0.0;
    double cycleFeed_ = kNaN;
    bool cycleFeedPerRev_ = false, cycleFeedOut_ = false;
    bool rapidNext_ = false;   // RAPID: the next motion only
    bool rapidLevel_ = false;  // RAPD1/ until RAPD0/
    bool cycleOn_ = false;
    double cycleFedto_ = kNaN;
    int cycleWord_ = -1;
    std::optional<Segment> pendingCircle_;
    size_t pendingCircleLine_ = 0;
    bool pendingSurface_ = false;
    Vec3 contact_, surface_;
    double cutterDiameter_ = kNaN;
    double cutterCorner_ = kNaN;
    Segment move_;  // the segment of each move, reused (see moveTo)
};

// Reads a whole source into the sink. Returns false with `error` for the first
// statement that cannot be read or used; with `stopAtError` off, a statement
// that cannot be used is passed over, and only a failed read returns false.
bool readToolpath(ByteSource& source, ToolpathSink& sink, ToolpathSummary& summary,
                  ReadError& error, const ToolpathOptions& options = {}, bool stopAtError = true);

// A toolpath held in memory (small files, tests).
struct Toolpath {
    std::vector<Segment> segments;
    ToolpathSummary summary;
};
std::optional<Toolpath> loadToolpath(std::string_view text, ReadError& error, const ToolpathOptions& options = {});

}  // namespace zeftran::apt
