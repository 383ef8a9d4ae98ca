// Argument parsing and the run of zeftran-plot.
#include "PlotCommand.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "plot/PlotOutput.h"

namespace zeftran::plot {

namespace {

// from_chars stops at the first character that does not fit, so the end pointer must also be
// checked: "12px" reads 12 but stops at "p" and is refused. Empty text and values too large for
// int fail through ec. Note that out may already hold the 12 when false is returned.
bool parseInt(const std::string& s, int& out) {
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc() && p == s.data() + s.size();
}

bool endsWithNoCase(const std::string& s, const char* suffix) {
    std::string_view x(suffix);
    // The length test must come first, as the unsigned subtraction below would wrap for a name
    // shorter than the suffix. For "a.svg" and ".svg" the comparison starts at 5 - 4 = 1.
    if (s.size() < x.size()) return false;
    return apt::equalsWord(std::string_view(s).substr(s.size() - x.size()), x);
}

}  // namespace

const char* plotUsage() {
    return "usage: zeftran-plot FILE.apt -o OUT.svg|OUT.png [-o OUT ...] [options]\n"
           "Draws an APT file: top, front, side and isometric views (or one lathe\n"
           "view) with a legend: tools with their colours and times, extents, scale.\n"
           "  -o, --output FILE  write the plot; .svg or .png by the extension; may repeat\n"
           "  --size WxH         page size in pixels (default 1600x1200)\n"
           "  --full             every point, no thinning (large SVG files)\n"
           "  --axis-every N     tool-axis tick every N-th point with an axis\n"
           "                     (default: about 500 ticks in all; 0 draws none)\n"
           "  --title TEXT       title line (default: the input file name)\n"
           "  --lathe, --mill    one Z-X lathe view, or the four milling views\n"
           "                     (default: lathe for TURRET/THRDSQ programs in XZ)\n"
           "  --rapid-rate R     rapid traverse for the times in the legend, in the\n"
           "                     file's units per minute (default 10000 MM, 400 INCH)\n"
           "  --tool-change-time S  seconds per tool change (default 10)\n"
           "  --in-place         where an existing output cannot be replaced whole (no\n"
           "                     temporary file beside it), write it in place\n"
           "  --local            positions as written, each in its MCS frame, not in\n"
           "                     world coordinates (for a file written with zeftran -W)\n"
           "  -h, --help         this text\n"
           "  --version          the version\n"
           "Exit status: 0 plotted; 1 the input cannot be read or an output not\n"
           "written; 2 wrong arguments.\n";
}

// Nothing is printed here: the first problem is put in c.error and ends the loop, and the other
// fields may then hold half-checked values, so a caller must look at error before using them.
// --help and --version only set flags and parsing goes on; main tests those flags before the
// error, so help is shown even when a later argument is wrong.
PlotCommand parsePlotArguments(const std::vector<std::string>& args) {
    PlotCommand c;
    // Takes the argument after an option and moves the caller's index past it, so the loop does
    // not read it again as an option. Whatever follows is accepted, even with a leading dash:
    // "--title --full" sets the title to "--full". The pointer refers into args.
    auto value = [&](size_t& i, const std::string& name) -> const std::string* {
        if (i + 1 >= args.size()) {
            c.error = name + " needs a value";
            return nullptr;
        }
        return &args[++i];
    };
    for (size_t i = 0; i < args.size() && c.error.empty(); ++i) {
        const std::string& a = args[i];
        if (a == "-h" || a == "--help") {
            c.help = true;
        } else if (a == "--version") {
            c.version = true;
        } else if (a == "--lathe") {
            c.options.view = ViewMode::Lathe;
        } else if (a == "--mill") {
            c.options.view = ViewMode::Mill;
        } else if (a == "--rapid-rate" || a == "--tool-change-time") {
            const std::string* v = value(i, a);
            // value has already set the error; break leaves the argument loop, not just this
            // branch.
            if (!v) break;
            double x = 0.0;
            auto [p, ec] = std::from_chars(v->data(), v->data() + v->size(), x);
            // from_chars also accepts "nan" and "inf". Writing the range test as !(x >= 0.0)
            // catches NaN, for which every comparison is false, and isfinite refuses infinity.
            if (ec != std::errc() || p != v->data() + v->size() || !(x >= 0.0) || !std::isfinite(x))
                c.error = a + " takes a number of 0 or more, not " + *v;
            else if (a == "--rapid-rate")
                c.options.report.rapidRate = x;
            else
                c.options.report.toolChangeSeconds = x;
        } else if (a == "-o" || a == "--output") {
            const std::string* v = value(i, a);
            if (!v) break;
            PlotOutputFile out;
            out.path = *v;
            // The extension alone chooses the format. With any other ending the entry is still
            // added below with its default format, but the error keeps main from running the plot.
            if (endsWithNoCase(*v, ".svg")) out.format = OutputFormat::Svg;
            else if (endsWithNoCase(*v, ".png")) out.format = OutputFormat::Png;
            else c.error = "cannot tell the format of " + *v + ": name it .svg or .png";
            c.outputs.push_back(out);
        } else if (a == "--size") {
            const std::string* v = value(i, a);
            if (!v) break;
            // "1600x1200" splits at index 4 into 1600 and 1200. A second x, as in "1600x1200x2",
            // stays in the height part and makes parseInt refuse it.
            size_t x = v->find_first_of("xX");
            int w = 0, h = 0;
            if (x == std::string::npos || !parseInt(v->substr(0, x), w) || !parseInt(v->substr(x + 1), h))
                c.error = "--size takes WIDTHxHEIGHT, not " + *v;
            else if (w < 200 || h < 150 || w > 10000 || h > 10000)
                c.error = "--size must lie between 200x150 and 10000x10000";
            c.options.width = w;
            c.options.height = h;
        } else if (a == "--in-place") {
            c.inPlace = files::InPlace::Allow;
        } else if (a == "--local") {
            c.options.report.localFrames = true;
        } else if (a == "--full") {
            c.options.fullDetail = true;
        } else if (a == "--axis-every") {
            const std::string* v = value(i, a);
            if (!v) break;
            // parseInt writes straight into the option, so a refused value such as -3 replaces the
            // default too; the error is what stops its use.
            if (!parseInt(*v, c.options.axisEvery) || c.options.axisEvery < 0)
                c.error = "--axis-every takes a count of 0 or more, not " + *v;
        } else if (a == "--title") {
            const std::string* v = value(i, a);
            if (!v) break;
            c.options.title = *v;
        } else if (a.size() > 1 && a[0] == '-') {
            // A lone "-" is not treated as an option here but becomes the input name.
            c.error = "unknown option " + a;
        } else if (c.input.empty()) {
            c.input = a;
        } else {
            c.error = "more than one input file: " + c.input + " and " + a;
        }
    }
    // Input and output are demanded only for a real run, so --help or --version alone is no error.
    // An empty argument leaves input empty and is reported here as a missing file.
    if (c.error.empty() && !c.help && !c.version) {
        if (c.input.empty()) c.error = "no input file";
        else if (c.outputs.empty()) c.error = "no output file: give -o FILE.svg or -o FILE.png";
    }
    return c;
}

// Expects a command that parsed without error. The scene is built once and every output is drawn
// from it, so a failed build ends the run before any output is written.
int runPlot(const PlotCommand& command) {
    PlotScene scene;
    std::string error;
    if (!buildScene(PlotInput::file(command.input), command.options, scene, error)) {
        std::fprintf(stderr, "zeftran-plot: %s\n", error.c_str());
        return kPlotInputError;
    }
    const auto& warnings = scene.summary.warnings;
    // At most ten warnings are printed in full; with 13, ten lines are followed by "3 more
    // warnings". Warnings do not change the exit status.
    for (size_t i = 0; i < warnings.size() && i < 10; ++i)
        std::fprintf(stderr, "zeftran-plot: %s: %s\n", command.input.c_str(), warnings[i].c_str());
    if (warnings.size() > 10)
        std::fprintf(stderr, "zeftran-plot: %s: %zu more warnings\n", command.input.c_str(),
                     warnings.size() - 10);
    int status = kPlotOk;
    for (const PlotOutputFile& out : command.outputs) {
        bool ok = out.format == OutputFormat::Svg ? writeSvg(scene, out.path, error, command.inPlace)
                                                  : writePng(scene, out.path, error, command.inPlace);
        if (!ok) {
            std::fprintf(stderr, "zeftran-plot: %s\n", error.c_str());
            // A failed output does not stop the loop: the remaining ones are still written, and
            // the status stays at the error even if they succeed.
            status = kPlotInputError;
        }
    }
    return status;
}

}  // namespace zeftran::plot
