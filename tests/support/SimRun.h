// Helpers of the simulation's tests: a program run through the simulator
// from its text, and a box from its corners.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "sim/Simulation.h"

namespace zeftran::test {

// Surveys and simulates the APT text `apt`; the simulator kept in `keep`
// when given.
inline sim::SimResult simulate(const std::string& apt, sim::SimOptions options,
                               std::unique_ptr<sim::Simulator>* keep = nullptr) {
    sim::Survey survey;
    std::string error;
    apt::MemorySource first(apt);
    EXPECT_TRUE(sim::surveyToolpath(first, survey, error)) << error;
    auto simulator = std::make_unique<sim::Simulator>(options, survey);
    apt::MemorySource second(apt);
    EXPECT_TRUE(simulator->run(second, error)) << error;
    sim::SimResult r = simulator->result();
    if (keep) *keep = std::move(simulator);
    return r;
}

inline sim::Box box(double x0, double y0, double z0, double x1, double y1, double z1) {
    sim::Box b;
    b.add(sim::Vec3{x0, y0, z0});
    b.add(sim::Vec3{x1, y1, z1});
    return b;
}

}  // namespace zeftran::test
