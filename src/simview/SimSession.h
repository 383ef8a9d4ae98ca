// One simulation of the file the viewer shows: the stock options chosen for
// it (remembered per file), the run over the program the viewer opened, on a thread of
// its own, and what the viewer's simulation mode keeps of it: the result,
// the replay for playing back, the part and its distances.
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include <QString>

#include "sim/Deviation.h"
#include "sim/Replay.h"
#include "sim/Simulation.h"
#include "view/Loader.h"

namespace zeftran::simview {

// The stock options of zeftran-sim, as the dialog sets them.
struct StockSettings {
    enum class Stock { Default, Box, Bar, Surface };
    Stock stock = Stock::Default;
    double box[6] = {0, 0, 0, 0, 0, 0};      // X0, Y0, Z0, X1, Y1, Z1
    double diameter = 0.0, length = 0.0;     // the lathe's bar
    QString stockFile;                       // a closed STL
    double resolution = 0.0;                 // 0: chosen from the stock and the tools
    QString toolsFile, partFile;
    double tolerance = 0.05;

    bool operator==(const StockSettings& o) const;
    // Stored under the file's absolute path, beside the translator's settings
    // ($XDG_CONFIG_HOME/BRONDELL/zeftran-view.conf); `known` tells whether any are.
    static StockSettings load(const QString& file);
    static bool known(const QString& file);
    void save(const QString& file) const;
};

class SimSession {
public:
    SimSession();
    ~SimSession();

    // Runs the simulation of the program the viewer opened with `request`
    // (`lineCount` lines long). False with `error` when an input cannot be
    // read or the program stops it. `permille` follows the lines read;
    // `cancel` stops it.
    bool run(const view::LoadRequest& request, size_t lineCount, const StockSettings& settings,
             std::atomic<int>& permille, const std::atomic<bool>& cancel, std::string& error);

    StockSettings settings;
    sim::SimResult result;
    sim::Replay replay;
    sim::ToolAssemblies tools;
    bool hasPart = false;
    sim::TriangleMesh part;
    std::unique_ptr<sim::PartDistance> distance;
    double seconds = 0.0;  // of the run
};

}  // namespace zeftran::simview
