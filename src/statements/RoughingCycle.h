// The pending lathe roughing cycle of the current operation.
#pragma once

#include <cstdint>

namespace zeftran {

struct RoughingCycle {
    int32_t operationCode = 0;  // 1 turning, 2 facing
    int32_t metricFeed = 0;
    int32_t perRevolutionFeed = 0;
};

}  // namespace zeftran
