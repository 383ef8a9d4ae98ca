// Conversions of real numbers to 32-bit integers as the x86-64 processor
// makes them, without undefined behaviour.
#pragma once

#include <cstdint>
#include <limits>

namespace zeftran {

// Truncation toward zero; NaN and values outside the 32-bit range give the
// lowest integer, as the processor's conversion does. A float argument is
// widened exactly.
inline int32_t truncateToInt32(double d) {
    if (!(d > -2147483649.0 && d < 2147483648.0)) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(d);
}

}  // namespace zeftran
