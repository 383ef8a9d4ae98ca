// The colours the plot and the viewer give rapids and tools, alike in both.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zeftran::drawing {

// The colour of tool index i (0xRRGGBB): distinct for the first
// kDistinctTools tools, then repeating.
constexpr size_t kDistinctTools = 99;
uint32_t toolColour(int tool);
constexpr uint32_t kRapidColour = 0xd62728;

}  // namespace zeftran::drawing
