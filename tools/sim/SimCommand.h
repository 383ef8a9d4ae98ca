// The command line of zeftran-sim and its run.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "files/ReplaceFile.h"
#include "sim/Simulation.h"

namespace zeftran::sim {

constexpr int kSimOk = 0, kSimFailed = 1, kSimUsage = 2;

struct SimCommand {
    std::string input;
    bool inc = false;
    std::vector<std::string> switches;  // zeftran's, after "--"
    SimOptions options;
    std::string stockStl, toolsFile, partStl;
    std::string stlOut, pngOut;
    files::InPlace inPlace = files::InPlace::Refuse;  // --in-place
    bool json = false, check = false, quiet = false;
    bool help = false, version = false;
    std::string error;
};

const char* simUsage();
SimCommand parseSimArguments(const std::vector<std::string>& args);

// Writes a picture of the machined stock (needs a QGuiApplication).
using PictureWriter = bool (*)(const Simulator& sim, const std::string& path, files::InPlace inPlace,
                               std::string& error);

int runSim(SimCommand command, std::FILE* out, std::FILE* err, PictureWriter picture);

}  // namespace zeftran::sim
