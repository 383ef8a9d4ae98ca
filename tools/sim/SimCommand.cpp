// Argument parsing and the run of zeftran-sim: the survey, the simulation,
// the report and the output files (each replaced whole or not at all).
#include "SimCommand.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <fstream>
#include <memory>
#include <new>
#include <stdexcept>
#include <sstream>

#include "app/ToolOptions.h"
#include "report/IncSource.h"
#include "report/ReportFormat.h"
#include "sim/SimFormat.h"
#include "sim/Surface.h"

namespace zeftran::sim {

namespace {


// Opens the program: an APT file, or an INC file translated in memory.
std::unique_ptr<apt::ByteSource> openProgram(const SimCommand& c, report::IncSource** inc, std::string& error) {
    // runSim opens the program anew for its three passes, so an INC file is translated for each of
    // them with options made from the same input name and switches. The switches play no part for
    // an APT file.
    const TranslatorOptions options = c.inc ? toolTranslatorOptions(c.input, c.switches) : TranslatorOptions{};
    return report::openToolpath(c.input, c.inc, options, *inc, error);
}

// Writes through the replace-whole helper: a temporary file beside `path`,
// renamed over it at the end; `write` gets a stream on it (which may seek).
bool replaceFile(const std::string& path, files::InPlace inPlace, const std::function<bool(std::FILE*)>& write,
                 std::string& error) {
    // The `write` callback reports success by its return value. `error` is changed on failure
    // alone.
    const files::FileError failed = files::writeWholeStream(path, inPlace, write);
    if (failed) error = files::describe(failed, path);
    return !failed;
}

}  // namespace

const char* simUsage() {
    return "usage: zeftran-sim FILE.apt|FILE.inc [options] [-- ZEFTRAN-SWITCHES]\n"
           "Simulates the cutting of a toolpath: what is left of the stock, where the\n"
           "tool, its holder or a rapid runs into material, how far the result is from\n"
           "the part. An INC file is translated in memory as zeftran would translate it.\n"
           "  --stock X0,Y0,Z0,X1,Y1,Z1   a box of stock (default: around the feed moves,\n"
           "                              widened by the largest tool radius, from the\n"
           "                              deepest cut up to where cutting begins)\n"
           "  --stock-stl FILE            stock inside a closed STL surface (a casting)\n"
           "  --stock-diameter D --stock-length L [--stock-face Z]\n"
           "                              lathe bar of diameter D, from Z - L to its face\n"
           "                              at Z (default: the highest Z of the feed moves)\n"
           "  --resolution R              cell size (default: the stock's longest side\n"
           "                              / 500, at most the smallest tool diameter / 10,\n"
           "                              at least the longest side / 2000)\n"
           "  --tools FILE                shank and holder per tool number (see the manual)\n"
           "  --part PART.stl             compare with the design part (binary or ASCII STL;\n"
           "                              for a lathe, the turned part about Z)\n"
           "  --tolerance T               gouge and leftover beyond T count (default 0.05)\n"
           "  --floor Z                   material removed below Z is a finding\n"
           "  --lathe, --mill             the kind of machine (default: lathe for the\n"
           "                              TURRET/THRDSQ programs in XZ, as the plot)\n"
           "  -o RESULT.stl|RESULT.ply    the machined stock as a closed surface: binary\n"
           "                              STL, or binary PLY with the deviation from the\n"
           "                              part per vertex (with --part)\n"
           "  --png PICTURE.png           the machined stock shaded in four views, coloured\n"
           "                              by the deviation from the part (with --part)\n"
           "  --in-place                  where an existing output cannot be replaced whole\n"
           "                              (no temporary file beside it), write it in place\n"
           "  --json                      the result as JSON (schema zeftran-sim/1)\n"
           "  --check                     exit status 1 on a crash finding or a gouge\n"
           "  -q                          no progress on stderr\n"
           "  --inc, --apt                read FILE as INC or APT whatever its name\n"
           "  -h, --help                  this text\n"
           "  --version                   the version\n"
           "Exit status: 0 simulated (and, with --check, nothing ran into material or\n"
           "the part); 1 a crash or gouge with --check, or the input cannot be read;\n"
           "2 wrong arguments.\n";
}

// Like the parser of zeftran-report it prints nothing and leaves the first problem in c.error. The
// options may be half filled at that point, so the caller has to look at c.error before running
// the command.
SimCommand parseSimArguments(const std::vector<std::string>& args) {
    SimCommand c;
    bool forced = false;
    // Returns a pointer into args, valid as long as the vector is, and moves the index past the
    // value. Null means that c.error has been set, so callers must stop there.
    auto value = [&](size_t& i, const std::string& name) -> const std::string* {
        if (i + 1 >= args.size()) {
            c.error = name + " needs a value";
            return nullptr;
        }
        return &args[++i];
    };
    // With `positive` set, !(out > 0.0) refuses 0, negative numbers and NaN. parseNumber writes
    // straight into the option, so a refused 0 may already be stored there; c.error is what marks
    // it as unusable.
    auto number = [&](size_t& i, const std::string& name, double& out, bool positive) {
        const std::string* v = value(i, name);
        if (!v) return;
        if (!parseNumber(*v, out) || (positive && !(out > 0.0)))
            c.error = name + " takes " + (positive ? "a number above 0" : "a number") + ", not " + *v;
    };
    for (size_t i = 0; i < args.size() && c.error.empty(); ++i) {
        const std::string& a = args[i];
        if (a == "--") {
            c.switches.assign(args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end());
            break;
        } else if (a == "-h" || a == "--help") {
            c.help = true;
        } else if (a == "--version") {
            c.version = true;
        } else if (a == "--json") {
            c.json = true;
        } else if (a == "--in-place") {
            c.inPlace = files::InPlace::Allow;
        } else if (a == "--check") {
            c.check = true;
        } else if (a == "-q") {
            c.quiet = true;
        } else if (a == "--inc" || a == "--apt") {
            // `forced` keeps the file name from overruling this choice after the loop. Of several
            // --inc and --apt the last one wins.
            c.inc = a == "--inc";
            forced = true;
        } else if (a == "--lathe") {
            c.options.machine = Machine::Lathe;
        } else if (a == "--mill") {
            c.options.machine = Machine::Mill;
        } else if (a == "--stock") {
            const std::string* v = value(i, a);
            if (!v) break;
            std::stringstream ss(*v);
            std::string part;
            std::vector<double> n;
            // A part that is not a number ends the loop early, which leaves n short, so the size
            // test below reports it together with a wrong count.
            while (std::getline(ss, part, ',')) {
                double x = 0.0;
                if (!parseNumber(part, x)) break;
                n.push_back(x);
            }
            // The size is tested first, as the indexing depends on it. The strict comparison also
            // refuses a flat box: 0,0,0,10,10,0 fails because its two Z values are equal. Unlike
            // the envelope of zeftran-report, the corners are not sorted.
            if (n.size() != 6 || !(n[0] < n[3] && n[1] < n[4] && n[2] < n[5])) {
                c.error = "--stock takes X0,Y0,Z0,X1,Y1,Z1 with each lower corner below the upper, not " + *v;
                break;
            }
            Box b;
            b.add(Vec3{n[0], n[1], n[2]});
            b.add(Vec3{n[3], n[4], n[5]});
            // A box set here is also how the checks after the loop see that --stock was given.
            c.options.box = b;
        } else if (a == "--stock-diameter") {
            number(i, a, c.options.stockDiameter, true);
        } else if (a == "--stock-length") {
            number(i, a, c.options.stockLength, true);
        } else if (a == "--stock-face") {
            // The face is a position on Z, so zero and negative values are fine, unlike the
            // diameter and the length.
            number(i, a, c.options.stockFace, false);
        } else if (a == "--resolution") {
            number(i, a, c.options.resolution, true);
        } else if (a == "--tolerance") {
            // 0 is a valid tolerance, so the "above 0" test of number() does not fit and the sign
            // is checked separately. That check waits for an empty c.error so as not to replace
            // the message about a missing or malformed value.
            number(i, a, c.options.tolerance, false);
            if (c.error.empty() && c.options.tolerance < 0.0) c.error = "--tolerance takes a number of 0 or more";
        } else if (a == "--floor") {
            number(i, a, c.options.floor, false);
        } else if (a == "--stock-stl" || a == "--tools" || a == "--part" || a == "-o" || a == "--png") {
            const std::string* v = value(i, a);
            if (!v) break;
            // A reference to the member that belongs to the option, so one assignment serves all
            // five. An option added to the condition above needs its own branch here, or its value
            // would land in pngOut.
            std::string& target = a == "--stock-stl" ? c.stockStl
                                  : a == "--tools"   ? c.toolsFile
                                  : a == "--part"    ? c.partStl
                                  : a == "-o"        ? c.stlOut
                                                     : c.pngOut;
            target = *v;
        } else if (a.size() > 1 && a[0] == '-') {
            c.error = "unknown option " + a + " (zeftran's own switches go after \"--\")";
        } else if (c.input.empty()) {
            // An argument without a leading dash, or a lone "-", is the program to simulate; a
            // second one is an error.
            c.input = a;
        } else {
            c.error = "more than one input file: " + c.input + " and " + a;
        }
    }
    // Done after the loop because the name and --inc or --apt may come in either order.
    if (!forced) c.inc = endsWithNoCase(c.input, ".inc");
    // Help and version need no input, so they skip these checks. The first that applies gives the
    // message. The lathe bar is refused here for an explicit --mill; a finite stockDiameter is
    // taken as the sign that the option was given.
    if (c.error.empty() && !c.help && !c.version) {
        if (c.input.empty()) c.error = "no input file";
        else if (!c.inc && !c.switches.empty()) c.error = "zeftran switches apply to an INC input only";
        else if (c.options.box && !c.stockStl.empty()) c.error = "--stock and --stock-stl name two stocks";
        else if (c.options.machine == Machine::Mill && std::isfinite(c.options.stockDiameter))
            c.error = "--stock-diameter is a lathe bar; --mill takes --stock or --stock-stl";
    }
    return c;
}

// Shared by the two places in runSim where memory can run out: building the simulator and running
// it.
constexpr const char* kOutOfMemory = "not enough memory for the stock at this resolution: take a coarser --resolution";

// Loads the meshes and tools, surveys the program, simulates it, looks up the statements of the
// findings, and then writes the surface, the picture and the report in that order. The command is
// taken by value because the run completes its options with mesh pointers, tools and the progress
// callback.
int runSim(SimCommand c, std::FILE* out, std::FILE* err, PictureWriter picture) {
    // Returns the status as well as printing, so a failing step can be left with a single return.
    auto fail = [&](const std::string& message) {
        std::fprintf(err, "zeftran-sim: %s\n", message.c_str());
        return kSimFailed;
    };
    std::string error;
    // c.options keeps pointers to these two, so they are declared ahead of the simulator and
    // outlive it.
    TriangleMesh stockMesh, partMesh;
    if (!c.stockStl.empty()) {
        if (!readStl(c.stockStl, stockMesh, error)) return fail(error);
        c.options.stockMesh = &stockMesh;
    }
    if (!c.partStl.empty()) {
        if (!readStl(c.partStl, partMesh, error)) return fail(error);
        c.options.part = &partMesh;
    }
    // The parser works on the whole text and not on the stream; its message gets the file name in
    // front here.
    if (!c.toolsFile.empty()) {
        std::ifstream f(c.toolsFile);
        if (!f) return fail("cannot open " + c.toolsFile);
        std::stringstream ss;
        ss << f.rdbuf();
        if (!parseToolAssemblies(ss.str(), c.options.tools, error)) return fail(c.toolsFile + ": " + error);
    }
    // A PLY result carries the deviation per vertex: the run keeps the surface it measured.
    const bool ply = endsWithNoCase(c.stlOut, ".ply");
    // Without a part there is no deviation to keep; a PLY then gets its surface built from the
    // finished stock further down.
    c.options.keepSurface = ply && c.options.part;
    // The progress line rewrites itself with control characters, so it is shown on a terminal and
    // left out when err goes to a file or a pipe.
    const bool progress = !c.quiet && isatty(fileno(err));
    if (progress)
        c.options.progress = [err](size_t line) {
            // The carriage return puts the next number over this one. As no newline follows, the
            // flush is what makes it appear at once.
            std::fprintf(err, "\rzeftran-sim: line %zu", line);
            std::fflush(err);
        };

    // The survey: machine, default stock, default resolution.
    Survey survey;
    {
        // The block closes this source before the next pass opens its own. finish() is called
        // whether or not the survey succeeded, but the survey's own error is reported first.
        // Unlike in zeftran-report, a stopped translation ends the run, as the stock and the
        // result would rest on part of the program.
        report::IncSource* inc = nullptr;
        auto source = openProgram(c, &inc, error);
        if (!source) return fail(error);
        bool ok = surveyToolpath(*source, survey, error);
        std::string failure = inc ? inc->finish() : std::string();
        if (!ok) return fail(c.input + ": " + error);
        if (!failure.empty()) return fail(c.input + ": zeftran: " + failure);
    }
    // A resolution too fine for the stock is refused before any ray is
    // made; memory that runs out on the way is an error, not an abort.
    std::unique_ptr<Simulator> made;
    // The simulator is held by pointer so that it can be built inside the try and still be used
    // after it.
    try {
        made = std::make_unique<Simulator>(c.options, survey);
    } catch (const std::length_error& e) {
        std::fprintf(err, "zeftran-sim: %s\n", e.what());
        // The resolution counts as a wrong argument, hence the usage status and not the one fail()
        // returns.
        return kSimUsage;
    } catch (const std::bad_alloc&) {
        return fail(kOutOfMemory);
    }
    Simulator& sim = *made;
    {
        report::IncSource* inc = nullptr;
        // The survey has already read its source, so the simulation starts from a new one at the
        // beginning of the program.
        auto source = openProgram(c, &inc, error);
        if (!source) return fail(error);
        bool ok = false;
        // Running out of memory is turned into an ordinary error with ok still false, so that the
        // translation is finished and the progress line removed before the message is printed.
        try {
            ok = sim.run(*source, error);
        } catch (const std::bad_alloc&) {
            error = kOutOfMemory;
        }
        std::string failure = inc ? inc->finish() : std::string();
        // Goes back to the start of the line and erases it, so that an error message or the report
        // does not follow on the last line number.
        if (progress) std::fputs("\r\033[K", err);
        if (!ok) return fail(c.input + ": " + error);
        if (!failure.empty()) return fail(c.input + ": zeftran: " + failure);
    }
    // A separate copy that takes the notes and statements added below. The picture is given sim
    // and does not see these additions.
    SimResult result = sim.result();
    // Flaws of a mesh become notes in the report and do not end the run. `part` picks the
    // consequence to name: with 3 open edges in the part the note warns about gouge and leftover,
    // in the stock about the stock inside it.
    auto meshNotes = [&](const TriangleMesh& m, const std::string& path, bool part) {
        if (m.leftOut)
            result.notes.push_back(path + ": " + std::to_string(m.leftOut) +
                                   " triangles with coordinates that are not finite numbers were left out");
        if (m.openEdges)
            result.notes.push_back(path + " is not closed (" + std::to_string(m.openEdges) +
                                   " edges not shared by two triangles): " +
                                   (part ? "gouge and leftover may be wrong" : "the stock inside it may be wrong"));
    };
    if (c.options.stockMesh) meshNotes(stockMesh, c.stockStl, false);
    if (c.options.part) meshNotes(partMesh, c.partStl, true);
    {
        // A third reading, needed because the findings get their statements after the run. It
        // merely adds to the report, so a failure here does not change the exit status and the
        // findings are reported as they stand.
        report::IncSource* inc = nullptr;
        auto source = openProgram(c, &inc, error);
        if (source) fillStatements(*source, result.findings, error);
        if (inc) inc->finish();
    }
    if (!c.stlOut.empty()) {
        // The surface builder and the STL writer work on a Field, whichever machine made the
        // stock. When mill() is null, lathe() is dereferenced untested, so one of the two has to
        // be set after a run.
        std::unique_ptr<Field> field;
        if (sim.mill()) field = std::make_unique<DexelField>(*sim.mill());
        else field = std::make_unique<LatheField>(*sim.lathe());
        // The callbacks hold references to field, mesh and stats, so replaceFile has to be called
        // inside this block, while they still exist.
        std::function<bool(std::FILE*)> write;
        SurfaceStats stats;
        SurfaceMesh mesh;
        // The surface kept by the run is used because the deviations were measured at its
        // vertices; one built anew would have to match them vertex for vertex.
        if (ply && sim.surface()) {
            write = [&](std::FILE* f) { return writeSurfacePly(*sim.surface(), &sim.deviation(), f); };
        } else if (ply) {
            buildSurface(*field, mesh);  // no part: no deviation to keep from the run
            write = [&](std::FILE* f) { return writeSurfacePly(mesh, nullptr, f); };
        } else {
            // Any output name that does not end in .ply gets the STL format.
            write = [&](std::FILE* f) { return writeSurfaceStl(*field, f, stats); };
        }
        if (!replaceFile(c.stlOut, c.inPlace, write, error)) return fail(error);
    }
    // The callback is called without a null test, so a caller that lets --png through must pass
    // one.
    if (!c.pngOut.empty() && !picture(sim, c.pngOut, c.inPlace, error)) return fail(error);

    std::string text;
    if (c.json) {
        // Text of the file that is not UTF-8 (names, statements): its bytes as U+FFFD.
        const auto j = simulationJson(result, c.input);
        // Set by jsonText when bytes had to be replaced. The warning goes to err so that the JSON
        // on `out` stays parseable.
        bool replaced = false;
        text = report::jsonText(j, replaced);
        if (replaced) std::fprintf(err, "zeftran-sim: text that is not UTF-8 is written with U+FFFD\n");
    } else {
        text = formatSimulation(result, c.input);
    }
    // The report comes last, so a surface or picture that could not be written ends the run
    // without one. The flush brings out a failed write while it can still change the exit status.
    std::fputs(text.c_str(), out);
    if (std::fflush(out) != 0 || std::ferror(out)) return fail("cannot write the report");
    // A crash changes the status with --check alone, and by then the output files and the report
    // have been written.
    return c.check && result.crashed() ? kSimFailed : kSimOk;
}

}  // namespace zeftran::sim
