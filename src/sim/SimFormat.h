// The simulation's result as text for people and as JSON for programs (the
// keys are stable; docs/zeftran-sim.schema.json describes them).
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "sim/Simulation.h"

namespace zeftran::sim {

inline constexpr const char* kSimSchema = "zeftran-sim/1";

std::string formatSimulation(const SimResult& r, const std::string& file);
nlohmann::ordered_json simulationJson(const SimResult& r, const std::string& file);

}  // namespace zeftran::sim
