// Lathe roughing cycle.
#include "statements/Roughing.h"

namespace zeftran {

bool translateRoughingData(RunContext& ctx, int size) {
    ctx.in.skipBytes(static_cast<uint64_t>(size) * 2);
    return true;
}

void translateRoughingContour(RunContext&, int) {}

}  // namespace zeftran
