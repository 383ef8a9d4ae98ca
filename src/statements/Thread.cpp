// Thread cycle.
#include "statements/Thread.h"

namespace zeftran {

bool translateThread(RunContext&, ByteView) { return true; }

}  // namespace zeftran
