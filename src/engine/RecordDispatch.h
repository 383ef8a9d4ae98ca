// Hands one record to its translation by the catalogue.
#pragma once

#include <array>

#include "context/RunContext.h"

namespace zeftran {

// The translation of one record type, entered after the size byte. Returns
// false when the record is malformed (ctx.error says why).
using RecordTranslation = bool (*)(RunContext& ctx, int size);
// One per type, each framing and translating its own type only.
extern const std::array<RecordTranslation, 256> kRecordTranslations;

inline bool dispatchRecord(RunContext& ctx, int type, int size) {
    return kRecordTranslations[static_cast<uint8_t>(type)](ctx, size);
}

}  // namespace zeftran
