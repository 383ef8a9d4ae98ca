// A cutting simulation of a toolpath: the stock (tri-dexel for milling, a
// revolved profile for lathe programs), the tools, the program streamed
// through it in batches of moves, the findings with their lines and
// statements, the removal per tool, and the comparison with a design part.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sim/Cutter.h"
#include "sim/Deviation.h"
#include "sim/Dexel.h"
#include "sim/Lathe.h"
#include "sim/Mesh.h"
#include "sim/Surface.h"
#include "toolpath/Toolpath.h"

namespace zeftran::sim {

enum class Machine { Auto, Mill, Lathe };

// What a first reading of the program tells the simulation before it starts:
// the machine, the default stock and the default resolution.
struct Survey {
    apt::Bounds3 feeds;            // tip positions of the feed moves
    double firstCutZ = apt::kNaN;  // Z where the first feed move starts
    double largestRadius = 0.0;    // of the tools that feed
    double smallestDiameter = 0.0; // of the tools that feed (0: none known)
    double largestNose = 0.0;      // lathe: nose radius
    bool lathe = false;            // TURRET or THRDSQ: the plot's lathe programs
    bool latheFlat = true;         // every position in the XZ plane
    size_t segments = 0;
};

class Simulator;

struct SimOptions {
    Machine machine = Machine::Auto;
    double resolution = 0.0;       // 0: from the stock and the smallest tool
    std::optional<Box> box;        // --stock
    double stockDiameter = apt::kNaN, stockLength = apt::kNaN, stockFace = apt::kNaN;
    const TriangleMesh* stockMesh = nullptr;  // --stock-stl
    const TriangleMesh* part = nullptr;       // --part
    double tolerance = 0.05;       // --tolerance
    double floor = apt::kNaN;      // --floor
    bool measureSurface = true;    // with a part: the deviation at every vertex of the result's surface
    bool keepSurface = false;      // and keep that surface with its deviation per vertex
    ToolAssemblies tools;
    size_t batch = 512;            // moves applied together
    // Called now and then with the line reached.
    std::function<void(size_t line)> progress;
    // Called with each batch just before it is applied, the stock being as
    // the batches before it left it: the milling or the turning jobs and the
    // line of each (a viewer replays them and keeps states of the stock).
    std::function<void(const Simulator&, const std::vector<SweepJob>&, const std::vector<TurnJob>&,
                       const std::vector<uint32_t>& lines)>
        beforeBatch;
};

struct SimFinding {
    std::string kind;       // rapid_cut, spindle_off_cut, no_feed_cut, shank_contact,
                            // holder_contact, below_floor, gouge, leftover
    size_t line = 0;
    std::string statement;
    int tool = -1;          // tool number
    double depth = 0.0;     // gouge, leftover: deepest, in program units
    Vec3 where;             // gouge, leftover: the point; otherwise the tool tip at the end of the move
    bool crash() const { return kind != "leftover" && kind != "below_floor"; }
};

struct ToolUse {
    int number = -1;
    std::string cutter;     // the CUTTER statement
    std::string shape;      // "flat D10", "ball D6", "bull nose D10 R2", "turning R0.4"
    double removed = 0.0;   // volume
    double airCutSeconds = 0.0;
    double largestRate = 0.0;  // volume per minute
    size_t largestRateLine = 0;
    size_t moves = 0;
};

struct SimResult {
    bool lathe = false;
    std::string stockSource;  // "box given by --stock", "default box", ...
    Box stock;                // milling: the stock's box; lathe: Z in [lo[2], hi[2]], radius hi[0]
    double resolution = 0.0;
    double stockVolume = 0.0, finalVolume = 0.0, removed = 0.0;
    std::vector<ToolUse> tools;
    std::vector<SimFinding> findings;          // in line order, at most kMaxFindings per kind
    std::vector<std::pair<std::string, size_t>> findingCounts;  // per kind, all of them
    size_t moves = 0;         // pieces swept (arcs and axis changes subdivided)
    size_t segments = 0;
    size_t memoryBytes = 0;
    bool partCompared = false;
    double gougeDepth = 0.0, leftoverDepth = 0.0;
    // With a part: the deviation at the vertices of the result's surface.
    bool deviationMeasured = false;
    DeviationSummary deviation;
    std::vector<std::string> notes;
    bool crashed() const;
};

constexpr size_t kMaxFindings = 200;

// Reads the program once for the survey. False with `error` ("line N: ...").
bool surveyToolpath(apt::ByteSource& source, Survey& survey, std::string& error);

class Simulator {
public:
    Simulator(const SimOptions& options, const Survey& survey);
    ~Simulator();
    // Streams the program through the stock. False with `error`.
    bool run(apt::ByteSource& source, std::string& error);
    const SimResult& result() const { return result_; }
    // The machined stock (one of them is set).
    const TriDexel* mill() const { return mill_.get(); }
    const LatheStock* lathe() const { return lathe_.get(); }
    // With a part, after the run: the distance to it; with keepSurface, the
    // result's surface and the signed distance at each of its vertices.
    const PartDistance* partDistance() const { return distance_.get(); }
    double tolerance() const { return options_.tolerance; }
    const SurfaceMesh* surface() const { return surface_.get(); }
    const std::vector<float>& deviation() const { return deviation_; }

    class Sink;

private:
    friend class Sink;
    void flush();
    void compareWithPart();
    void compareLathe();
    void measureSurface();
    void addFinding(SimFinding f);

    SimOptions options_;
    Survey survey_;
    SimResult result_;
    std::unique_ptr<TriDexel> mill_;
    std::unique_ptr<LatheStock> lathe_;
    std::unique_ptr<PartDistance> distance_;
    std::unique_ptr<SurfaceMesh> surface_;
    std::vector<float> deviation_;
    double tolerance_ = 0.0;  // of the sweep

    struct Pending {
        uint32_t line = 0;
        size_t statement = 0;  // index into statements_
        size_t toolUse = 0;
        bool rapid = false, spindleOn = false, feedOk = false;
        double minutes = 0.0;
        double lowestZ = 0.0;
        Vec3 at;  // tip at the end
    };
    std::vector<SweepJob> jobs_;
    std::vector<TurnJob> turns_;
    std::vector<Pending> pending_;
    std::vector<std::string> statements_;
    std::vector<SweepResult> results_;
    std::vector<size_t> counts_;  // per kind index
};

// Gives findings that carry no statement (gouges and leftover, found after
// the run) the statement at their line, reading the program once more.
bool fillStatements(apt::ByteSource& source, std::vector<SimFinding>& findings, std::string& error);

// Kinds of finding in their order of report.
const std::vector<std::string>& findingKinds();

}  // namespace zeftran::sim
