// A large five-axis APT file for the benchmarks, written through the
// translator's own writer: passes across a dome with the tool axis along its
// normal (GOTO pairs with their ",$" continuation), RAPID and FEDRAT.
#pragma once

#include <cmath>
#include <string>
#include <system_error>

#include "apt/AptWriter.h"
#include "apt/NumberFormat.h"

namespace zeftran::bench {

inline void domePoint(AptWriter& w, double x, double y, double z, double i, double j, double k) {
    TextBuffer& s = w.pending();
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

// Passes across a dome of radius 90, the tool axis along its normal, with a
// rapid retract between passes.
inline bool writeDome(const std::string& path, double megabytes) {
    files::FileError error;
    auto sink = FileSink::open(path, files::InPlace::Refuse, error);
    if (!sink) return false;
    AptWriter w(*sink);
    w.emitStatement("$$ VELMARC INC to APT Translator $Revision: 161 $ ");
    w.emitStatement("PARTNO/DOME-5AX");
    w.emitStatement("UNITS/MM");
    w.emitStatement("CUTTER/10.000000,5.000000");
    w.emitStatement("LOADTL/1,LENGTH,100.000000,OSETNO,1");
    w.emitStatement("MULTAX/ON");
    const double R = 90.0;
    const long long points = static_cast<long long>(megabytes * 1e6 / 84.0);
    const int perPass = 4000;
    long long written = 0;
    for (int pass = 0; written < points; ++pass) {
        double x = -60.0 + 120.0 * (pass * 0.618034 - std::floor(pass * 0.618034));
        w.emitStatement("RAPID");
        domePoint(w, x, -60.0, 60.0, 0, 0, 1);
        w.emitStatement("FEDRAT/MMPM,1500.000000");
        for (int n = 0; n < perPass && written < points; ++n, ++written) {
            double y = -60.0 + 120.0 * n / (perPass - 1);
            double z = std::sqrt(R * R - x * x - y * y) - 40.0;
            double len = std::sqrt(x * x + y * y + (z + 40.0) * (z + 40.0));
            domePoint(w, x, y, z, x / len, y / len, (z + 40.0) / len);
        }
        w.emitStatement("RAPID");
        domePoint(w, x, 60.0, 60.0, 0, 0, 1);
    }
    w.emitStatement("END");
    w.emitStatement("FINI");
    w.flush();
    sink->close();
    return true;
}

}  // namespace zeftran::bench
