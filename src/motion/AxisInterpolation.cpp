// Tool-axis interpolation.
#include "motion/AxisInterpolation.h"

namespace zeftran {

void translateFocusLine(RunContext&, ByteView) {}

}  // namespace zeftran
