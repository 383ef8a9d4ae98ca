// The bytes a field takes.
#include "inc/RecordLayouts.h"

namespace zeftran {

size_t fieldBytes(const FieldLayout& f, size_t payloadBytes) {
    switch (f.type) {
    case FieldType::U8: return 1;
    case FieldType::U16:
    case FieldType::S16: return 2;
    case FieldType::S32:
    case FieldType::F32: return 4;
    case FieldType::F64: return 8;
    case FieldType::Text:
        // A length of 0 runs to the payload's end: offset 0 in 12 bytes gives 12. An offset past
        // the end gives 0 instead of wrapping round.
        if (f.length) return f.length;
        return payloadBytes > f.offset ? payloadBytes - f.offset : 0;
    }
    return 0;
}

}  // namespace zeftran
