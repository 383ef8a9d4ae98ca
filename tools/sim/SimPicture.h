// The machined stock shaded in four views (top, front, side, isometric), the
// findings marked, as PNG. Needs a QGuiApplication for its text.
#pragma once

#include <string>

#include "sim/Simulation.h"

namespace zeftran::sim {

bool writeSimPicture(const Simulator& sim, const std::string& path, std::string& error);

}  // namespace zeftran::sim
