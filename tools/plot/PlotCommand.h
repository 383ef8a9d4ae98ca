// The command line of zeftran-plot: arguments to options, and the run.
#pragma once

#include <string>
#include <vector>

#include "files/ReplaceFile.h"
#include "plot/PlotScene.h"

namespace zeftran::plot {

enum class OutputFormat { Svg, Png };

struct PlotOutputFile {
    std::string path;
    OutputFormat format = OutputFormat::Svg;
};

struct PlotCommand {
    std::string input;
    std::vector<PlotOutputFile> outputs;
    PlotOptions options;
    files::InPlace inPlace = files::InPlace::Refuse;  // --in-place
    bool help = false;
    bool version = false;
    std::string error;  // set when the arguments are unusable (exit status 2)
};

PlotCommand parsePlotArguments(const std::vector<std::string>& args);
const char* plotUsage();

// Exit statuses.
constexpr int kPlotOk = 0;
constexpr int kPlotInputError = 1;  // unreadable input, or an output not written
constexpr int kPlotUsage = 2;

// Builds the scene and writes every output; messages go to stderr. A PNG
// output needs a QGuiApplication.
int runPlot(const PlotCommand& command);

}  // namespace zeftran::plot
