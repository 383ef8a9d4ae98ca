// What the viewer shows of a toolpath: a compact vertex list with the APT line,
// the feed and the estimated time of every piece, the tool list, the totals
// and the checks' findings.
// Everything the viewer takes from the toolpath model and the report passes
// through this one adapter.
#pragma once

#include <cstddef>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "toolpath/Toolpath.h"
#include "report/ToolpathReport.h"

namespace zeftran::view {

// One point of the drawn path. A joined vertex ends a piece from the vertex
// before it; the piece's kind and tool are those of the ending vertex.
struct Vertex {
    enum Flags : uint8_t {
        kJoined = 1,   // drawn from the previous vertex
        kRapid = 2,
        kArc = 4,      // a point of a circular move
        kHole = 8,     // a point of a drilling cycle: clearance, top, depth, back
        kHasAxis = 16, // the statement gave a tool axis
        kMark = 32,    // a hole's depth: marked with a ring
        kThread = 64,  // a point of a thread's crest or root
    };
    float x = 0.0f, y = 0.0f, z = 0.0f;
    int8_t ax = 0, ay = 0, az = 127;  // tool axis, scaled to 127
    uint8_t flags = 0;
    uint16_t tool = 0;                // row in ViewModel::tools
    uint16_t feed = 0;                // row in ViewModel::feeds (0: none given)
    uint32_t line = 0;                // first APT line of the statement

    bool joined() const { return flags & kJoined; }
    bool rapid() const { return flags & kRapid; }
    bool hole() const { return flags & kHole; }
    bool mark() const { return flags & kMark; }
    bool thread() const { return flags & kThread; }
    bool hasAxis() const { return flags & kHasAxis; }
};
// The feed row takes what was padding: millions of vertices stay this size.
static_assert(sizeof(Vertex) == 24);

// A row of the tool list.
struct ToolRow {
    int number = -1;           // -1: motion before any tool change
    std::string description;   // "—" when the file tells nothing
    double diameter = 0.0;     // NaN when no CUTTER gave it
    double cornerRadius = 0.0; // CUTTER's corner radius, a lathe insert's tip radius; NaN when not given
    bool turret = false;       // a lathe tool
    std::string time = "—";    // estimated time with the tool
    size_t pieces = 0;         // vertices drawn with the tool
};

// A finding of the checks, with the line it names.
struct FindingRow {
    std::string check;    // the check's key
    std::string title;    // what the check checks
    size_t line = 0;
    std::string statement, message;
};

// An operation of OPERTN: its statement, tools and estimated time.
struct OperationRow {
    size_t line = 0;       // 0: the part before the first OPERTN
    std::string text;      // the statement as written
    std::vector<int> tools;  // tool numbers, in the order of use
    std::string time = "—";
};

struct Totals {
    std::string time = "—";    // estimated time of the program
    double seconds = 0.0;      // the same in seconds, NaN when not known
    size_t checks = 0, failedChecks = 0;
    double feedLength = 0.0, rapidLength = 0.0;
    apt::Bounds3 bounds;
    size_t moves = 0, holes = 0, statements = 0;
    std::string units;
};

class ViewModel {
public:
    std::vector<Vertex> vertices;
    std::vector<float> elapsed;  // estimated seconds at each vertex, from the start
    std::vector<float> feeds{NAN};  // the feeds given, in their order of first use
    // Time spent standing at a vertex after it is reached (tool changes,
    // dwells), by vertex, in order.
    std::vector<std::pair<uint32_t, float>> pauses;
    std::vector<ToolRow> tools;
    std::vector<FindingRow> findings;
    std::vector<OperationRow> operations;  // empty when the file has no OPERTN
    Totals totals;
    bool lathe = false;  // turret tools: shown in the lathe view first

    // The vertex drawn for the statement at `line` or the last one before
    // it; npos when no vertex lies at or before it.
    size_t vertexAtLine(size_t line) const;
    // The vertices of the statement vertex i belongs to: [first, last].
    std::pair<size_t, size_t> statementVertices(size_t i) const;
    // The last vertex reached at `seconds` from the start (0 before any).
    size_t vertexAtTime(double seconds) const;
    // When the piece after vertex i starts: once the pauses at i are over.
    double pieceStart(size_t i) const;

    static constexpr size_t npos = static_cast<size_t>(-1);
};

// Builds a ViewModel from the segments as the report hands them on: its
// running time gives each vertex its elapsed time.
class ViewModelBuilder : public apt::ToolpathSink {
public:
    explicit ViewModelBuilder(ViewModel& model) : model_(model) {}
    // The report whose totals are the clock; it calls this sink after it has
    // counted each segment.
    void setClock(const report::ReportBuilder* clock) { clock_ = clock; }
    void segment(const apt::Segment& s, const apt::ToolpathSummary&) override { add(s, now()); }
    // Tool changes and dwells take their time before the next piece starts.
    void event(const apt::Event&, const apt::ToolpathSummary&) override { pause(now()); }
    // The same with the clock's reading after the segment or the event given.
    void add(const apt::Segment& s, double after);
    void pause(double after);
    // After the last statement: tool rows and totals from the report.
    void finish(const report::ToolpathReport& report);

private:
    void addVertex(apt::Vec3 p, const apt::Segment& s, uint8_t flags, double elapsed);
    // A run of joined points from the position before, its time shared out
    // by the pieces' own `seconds` where given, else by length.
    void addRun(const apt::Vec3* points, const uint8_t* flags, size_t n, const apt::Segment& s, double before,
                double after, const double* seconds = nullptr);
    uint16_t feedRow(double feed);
    double now() const;

    ViewModel& model_;
    const report::ReportBuilder* clock_ = nullptr;
    bool havePrevious_ = false;
    apt::Vec3 previous_;
    double previousTime_ = 0.0;
    double lastFeed_ = NAN;
    uint16_t lastFeedRow_ = 0;
};

}  // namespace zeftran::view
