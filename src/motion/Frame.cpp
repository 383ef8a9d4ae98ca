// View records and frame transforms.
#include "motion/Frame.h"

namespace zeftran {

void translateViewRecord(RunContext&, int, ByteView) {}

}  // namespace zeftran
