// Writes a large five-axis APT file through the translator's own writer, as
// input for timing zeftran-plot:  zeftran-make-big-apt OUT.apt [MEGABYTES]
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <system_error>

#include "engine/AptWriter.h"
#include "engine/NumberFormat.h"

using namespace zeftran;

namespace {

// Writes a short header, then passes of up to 4000 points until a count worked out from the
// requested size is reached, then END and FINI. point() builds each GOTO in the writer's pending
// text and sends it as two lines: the position, ending in the "$" that continues an APT statement,
// and the tool axis. The AptWriter writes into the FileSink, so main flushes the writer before it
// closes the sink.
void point(AptWriter& w, double x, double y, double z, double i, double j, double k) {
    std::string& s = w.pending();
    s += "GOTO/";
    appendFixed(s, static_cast<float>(x), 6);
    s += ',';
    appendFixed(s, static_cast<float>(y), 6);
    s += ',';
    appendFixed(s, static_cast<float>(z), 6);
    s += ",$";
    w.writeStatement();
    appendFixed(s, static_cast<float>(i), 10);
    s += ',';
    appendFixed(s, static_cast<float>(j), 10);
    s += ',';
    appendFixed(s, static_cast<float>(k), 10);
    w.writeStatement();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: zeftran-make-big-apt OUT.apt [MEGABYTES]\n");
        return 2;
    }
    double megabytes = argc == 3 ? std::atof(argv[2]) : 200.0;
    std::error_code ec;
    auto sink = FileSink::open(argv[1], ec);
    if (!sink) {
        std::fprintf(stderr, "zeftran-make-big-apt: cannot write %s: %s\n", argv[1], ec.message().c_str());
        return 1;
    }
    AptWriter w(*sink);
    w.emitStatement("$$ VELMARC INC to APT Translator $Revision: 161 $ ");
    w.emitStatement("PARTNO/DOME-5AX");
    w.emitStatement("UNITS/MM");
    w.emitStatement("CUTTER/10.000000,5.000000");
    w.emitStatement("LOADTL/1,LENGTH,100.000000,OSETNO,1");
    w.emitStatement("SPINDL/RPM,12000,CLW");
    // Points on a dome of radius 90, the tool axis along its normal, passes
    // across it in y with a rapid retract between passes.
    const double R = 90.0;
    // Counts 84 bytes per point, so the default 200 MB gives 2,380,952 points. An unreadable size
    // is 0 to atof and leaves only the header and the end statements.
    const long long points = static_cast<long long>(megabytes * 1e6 / 84.0);
    const int perPass = 4000;
    long long written = 0;
    bool rapidNext = true;
    for (int pass = 0; written < points; ++pass) {
        // The fraction of pass * 0.618034 scatters the passes over -60 to 60 instead of stepping
        // across: passes 0, 1 and 2 lie near -60, 14.2 and -31.7.
        double x = -60.0 + 120.0 * ((pass * 0.618034) - std::floor(pass * 0.618034));
        for (int n = 0; n < perPass && written < points; ++n, ++written) {
            double y = -60.0 + 120.0 * n / (perPass - 1);
            // The sphere's centre is at z = -40, so the top is at 50, below the retract height of
            // 60. At a corner, 8100 - 3600 - 3600 = 900 gives z = 30 - 40 = -10.
            double z = std::sqrt(std::max(0.0, R * R - x * x - y * y)) - 40.0;
            double len = std::sqrt(x * x + y * y + (z + 40.0) * (z + 40.0));
            // True at the start of each pass: the tool moves in rapid above the first point, and
            // the feed rate is set again before it goes down.
            if (rapidNext) {
                w.emitStatement("RAPID");
                point(w, x, y, 60.0, 0, 0, 1);
                w.emitStatement("FEDRAT/MMPM,1500.000000");
                rapidNext = false;
            }
            point(w, x, y, z, x / len, y / len, (z + 40.0) / len);
        }
        w.emitStatement("RAPID");
        point(w, x, 60.0, 60.0, 0, 0, 1);
        rapidNext = true;
    }
    w.emitStatement("END");
    w.emitStatement("FINI");
    w.flush();
    sink->close();
    return 0;
}
