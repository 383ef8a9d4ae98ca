// The pending lathe roughing cycle of the current operation.
#pragma once

#include <cstdint>

namespace zeftran {

// Created by operation markers 1 and 2; the tool changes set its flags.
struct RoughingCycle {
    int32_t operationCode = 0;      // 1 turning, 2 facing
    int32_t metricFeed = 0;         // feed words in millimetres
    int32_t perRevolutionFeed = 0;  // feed words per revolution
};

}  // namespace zeftran
