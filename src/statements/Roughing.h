// The lathe roughing cycle group: records 245, 247 and 248.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "inc/Bytes.h"
#include "inc/RecordLayouts.h"
#include "context/RunContext.h"
#include "context/RoughingCycle.h"

namespace zeftran {

constexpr size_t kRoughingDataSize = layout::kRoughing.size;

// One argument of a string-table format: "%f" a double, "%s" a text, "%d" an
// integer.
struct FormatArg {
    enum class Kind : uint8_t { Real, Text, Integer };
    FormatArg(double v) : kind(Kind::Real), real(v) {}
    FormatArg(std::string_view v) : kind(Kind::Text), text(v) {}
    FormatArg(int32_t v) : kind(Kind::Integer), integer(v) {}

    Kind kind;
    double real = 0.0;
    std::string_view text;
    int64_t integer = 0;
};

// Appends `format` with its "%f", "%s" and "%d" conversions filled from `args`
// in order ("%%" gives "%"). A conversion without an argument, or of a kind
// that does not match its argument, appends nothing.
void appendFormatted(std::string& out, std::string_view format,
                     std::initializer_list<FormatArg> args);

// The fourteen statements of the roughing cycle for a 128-byte record 245.
void writeRoughingGroup(RunContext& ctx, const RoughingCycle& cycle, ByteView record);

// Record 245, entered after its size byte; reads or skips its own payload.
bool translateRoughingData(RunContext& ctx, int size);
// Records 247 and 248.
void translateRoughingContour(RunContext& ctx, int type);

}  // namespace zeftran
