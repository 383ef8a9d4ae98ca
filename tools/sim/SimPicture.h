// The machined stock shaded in four views (top, front, side, isometric), the
// findings marked, coloured by the deviation from the part when one is given,
// as PNG. Needs a QGuiApplication for its text.
#pragma once

#include <string>

#include "files/ReplaceFile.h"
#include "sim/Simulation.h"

namespace zeftran::sim {

// The PNG file is replaced whole or not at all (files::ReplaceFile).
bool writeSimPicture(const Simulator& sim, const std::string& path, files::InPlace inPlace, std::string& error);

}  // namespace zeftran::sim
