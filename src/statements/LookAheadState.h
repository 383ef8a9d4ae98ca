// The records found by the last tool scans of the look-ahead.
#pragma once

#include <array>
#include <cstdint>

namespace zeftran {

struct LookAheadState {
    bool toolDefinitionFound = false;
    std::array<uint8_t, 196> toolDefinition{};
    bool toolChange201Found = false;
    std::array<uint8_t, 36> toolChange201{};
    bool toolChange199Found = false;
    std::array<uint8_t, 196> toolChange199{};
};

}  // namespace zeftran
