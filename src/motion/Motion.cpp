// Motion records.
#include "motion/Motion.h"

namespace zeftran {

void translateMotionRecord(RunContext&, int, ByteView) {}

void writeCyclePoint(RunContext&, int, ByteView) {}

}  // namespace zeftran
