// Everything the record loop carries from one record to the next, for one run.
#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include "context/Geometry.h"
#include "inc/Records.h"
#include "lookahead/LookAheadState.h"
#include "context/RoughingCycle.h"

namespace zeftran {

// `activeCycleFedto` when no drilling cycle is in force.
constexpr float kNoCycle = std::numeric_limits<float>::max();  // 3.4028235e38

struct TranslationState {
    PathPoint previousPoint;
    ToolRecord currentTool;
    int32_t currentToolType = 0;
    int32_t firstToolDefinition = 1;
    ToolChangeRecord lastToolChange;
    int32_t firstToolChange = 1;
    int32_t holdSpindle = 0;
    uint16_t heldSpindleSpeed = 0;
    int32_t deferOutput = 0;
    std::string deferredOutput;
    float activeCycleFedto = kNoCycle;
    std::array<uint8_t, layout::kCycleShort.size> drillParameters{};
    std::array<uint8_t, layout::kCycleLong.size> drillParametersLong{};
    std::optional<RoughingCycle> roughingCycle;
    std::string partName;
    LookAheadState lookAhead;
};

}  // namespace zeftran
