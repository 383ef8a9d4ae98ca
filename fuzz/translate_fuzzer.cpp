// Fuzz target: the whole translation over arbitrary bytes, in memory. The
// first bytes choose the options so that every switch combination, odd
// precisions and angle limits are reached; the rest is the INC file.
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>

#include "apt/AptWriter.h"
#include "inc/IncStream.h"
#include "engine/Translator.h"

namespace {

// Keeps only the size of the output, so long runs cost no memory.
struct CountingSink : zeftran::OutputSink {
    void write(const char*, size_t size) override { bytes += size; }
    uint64_t bytes = 0;
};

struct QuietMessages : zeftran::MessageSink {
    void showMessage(int, std::string_view) override {}
};

constexpr size_t kOptionBytes = 6;

zeftran::TranslatorOptions decodeOptions(const uint8_t* b) {
    static constexpr std::array<int32_t, 16> kPrecisions = {
        6, 10, 0, 1, 16, 17, -1, -5, 3, 20, 40, 100, 1000, 4096, std::numeric_limits<int32_t>::min(), 2};
    static constexpr std::array<double, 8> kLimits = {360.0, 10.0, 45.0, 1.0, 0.0, -1.0, 1e-300,
                                                      std::numeric_limits<double>::infinity()};
    zeftran::TranslatorOptions o;
    const uint32_t f = static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8);
    int32_t zeftran::TranslatorOptions::*flags[] = {
        &zeftran::TranslatorOptions::worldCoordinates, &zeftran::TranslatorOptions::outputMatrix,
        &zeftran::TranslatorOptions::toolVectors,      &zeftran::TranslatorOptions::quadrantMoves,
        &zeftran::TranslatorOptions::rowStatements,    &zeftran::TranslatorOptions::rapidLevels,
        &zeftran::TranslatorOptions::warnOverwrite,    &zeftran::TranslatorOptions::feedAfterRapid,
        &zeftran::TranslatorOptions::toolPreselect,    &zeftran::TranslatorOptions::forceDialog,
        &zeftran::TranslatorOptions::operationInfo,    &zeftran::TranslatorOptions::toolInfo,
        &zeftran::TranslatorOptions::cviewInfo,        &zeftran::TranslatorOptions::eventOutput,
        &zeftran::TranslatorOptions::debugComments,    &zeftran::TranslatorOptions::latheRoughingCycle,
    };
    for (size_t i = 0; i < 16; ++i) o.*flags[i] = (f >> i) & 1;
    if (o.outputMatrix) o.worldCoordinates = 1;
    o.decimalPrecision = kPrecisions[b[2] & 15];
    o.vectorPrecision = kPrecisions[b[3] & 15];
    o.feedAngleLimit = kLimits[b[4] & 7];
    o.rapidAngleLimit = kLimits[(b[4] >> 3) & 7];
    if (b[5] & 1) o.decimalPrecision = static_cast<int32_t>(b[5]) - 128;  // small negatives too
    if (std::isnan(o.feedAngleLimit)) o.feedAngleLimit = 360.0;
    return o;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < kOptionBytes) return 0;
    zeftran::TranslatorOptions options = decodeOptions(data);
    zeftran::ModalState modal;
    auto in = zeftran::IncStream::fromMemory(
        std::span<const uint8_t>(data + kOptionBytes, size - kOptionBytes));
    CountingSink sink;
    zeftran::AptWriter writer(sink);
    zeftran::NullProgress progress;
    QuietMessages messages;
    zeftran::runRecordLoop(options, modal, *in, writer, progress, messages);
    return 0;
}
