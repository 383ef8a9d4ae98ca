// Fuzz target: the whole translation over arbitrary bytes, in memory. The
// first bytes choose the options so that every switch combination, odd
// precisions and angle limits are reached; the rest is the INC file. Besides
// running cleanly, every output must keep these properties, or the target
// aborts:
// - a run with result 0 ends with the lines END and FINI;
// - every line ends with CR LF (a line is what precedes a line feed; the
//   output is empty or ends with one);
// - every line is at most 72 columns, its CR LF not counted, except a line of
//   the deferred output, which is written unwrapped: of those only the view
//   lines (PPRINT/ONXY=, DEFCV/ONXY and the rows of MCS numbers) can be
//   longer;
// - the same input translated again gives the same bytes;
// - the look-ahead queries, asked at the record loop's boundaries, give the
//   same answers, buffers and texts with their kept answers (some layers
//   turned off, as the option bytes choose) as plain scans.
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <span>
#include <string>
#include <string_view>

#include "apt/AptWriter.h"
#include "engine/Translator.h"
#include "inc/IncStream.h"
#include "inc/ScanCursor.h"
#include "lookahead/Queries.h"

namespace {

// The output of the first run.
struct CollectingSink : zeftran::OutputSink {
    void write(const char* data, size_t size) override { text.append(data, size); }
    std::string text;
};

// The output of the second run, compared with the first as it arrives.
struct ComparingSink : zeftran::OutputSink {
    explicit ComparingSink(const std::string& first) : expected(first) {}
    void write(const char* data, size_t size) override {
        same = same && size <= expected.size() - at && std::memcmp(expected.data() + at, data, size) == 0;
        at += size;
    }
    const std::string& expected;
    size_t at = 0;
    bool same = true;
};

struct QuietMessages : zeftran::MessageSink {
    void showMessage(int, std::string_view, std::string_view) override {}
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

[[noreturn]] void propertyFailed(const char* property, std::string_view line = {}) {
    std::fprintf(stderr, "translate_fuzzer: %s\n", property);
    if (!line.empty())
        std::fprintf(stderr, "  line: \"%.*s\"\n", static_cast<int>(line.size()), line.data());
    std::abort();
}

// "%.*lf" of any value: digits with an optional fraction, nan or inf, signed.
bool isPrintedNumber(std::string_view s) {
    if (s.starts_with('-')) s.remove_prefix(1);
    if (s == "nan" || s == "inf") return true;
    const size_t digits = s.find_first_not_of("0123456789");
    if (digits == 0) return false;
    if (digits == std::string_view::npos) return true;
    return s[digits] == '.' && s.find_first_not_of("0123456789", digits + 1) == std::string_view::npos;
}

// A view line of the deferred output: the only lines written unwrapped that
// can pass 72 columns.
bool isUnwrappedViewLine(std::string_view line) {
    if (line.starts_with("PPRINT/ONXY=") || line.starts_with("DEFCV/ONXY,")) return true;
    if (line.ends_with(",$")) line.remove_suffix(2);
    for (int i = 0; i < 3; ++i) {
        const size_t comma = line.find(',');
        if ((comma == std::string_view::npos) != (i == 2)) return false;
        if (!isPrintedNumber(line.substr(0, comma))) return false;
        line.remove_prefix(i == 2 ? line.size() : comma + 1);
    }
    return true;
}

void checkOutput(int result, const std::string& apt) {
    constexpr std::string_view kEnd = "END\r\nFINI\r\n";
    if (result == 0 && !std::string_view(apt).ends_with(kEnd))
        propertyFailed("a translated run does not end with END and FINI");
    if (!apt.empty() && apt.back() != '\n') propertyFailed("the last line has no line end");
    size_t start = 0;
    for (size_t lf = apt.find('\n'); lf != std::string::npos; lf = apt.find('\n', start)) {
        if (lf == 0 || apt[lf - 1] != '\r')
            propertyFailed("a line ends without CR LF", std::string_view(apt).substr(start, lf - start));
        const std::string_view line = std::string_view(apt).substr(start, lf - 1 - start);
        if (line.size() > zeftran::AptWriter::kLineLimit && !isUnwrappedViewLine(line))
            propertyFailed("a line is longer than 72 columns", line);
        start = lf + 1;
    }
}

// The look-ahead with kept answers against plain scans: queries of kinds a
// generator seeded by `seed` picks, at each boundary the record loop meets.
void compareLookAhead(std::span<const uint8_t> inc, uint32_t seed) {
    using namespace zeftran;
    if (inc.size() < kHeaderSize) return;
    auto in = IncStream::fromMemory(inc);
    LookAheadState kept, plain;
    plain.plainScans = true;
    kept.layers = {(seed & 1) == 0, (seed & 2) == 0, (seed & 4) == 0, (seed & 8) == 0,
                   (seed & 16) ? kMinSparseShift : kSparseShift};
    uint32_t state = seed | 1;
    auto next = [&] { return state = state * 1103515245u + 12345u, state >> 16; };
    uint64_t at = kHeaderSize;
    for (int step = 0; at + 2 <= inc.size() && step < 4096; ++step) {
        const uint32_t kind = next() % 8;
        const int32_t tool = static_cast<int32_t>(next() % 3) - 1;
        auto ask = [&](LookAheadState& la, std::string& texts) -> double {
            in->seekTo(at);
            switch (kind) {
            case 0: return lookCycleType(la, *in);
            case 1: {
                const WireLook w = lookWire(la, *in);
                return w.malformed ? -2.0 - static_cast<double>(w.got) - 1000.0 * w.size : w.found ? w.raw : -1.0;
            }
            case 2: return lookThick(la, *in, 60);
            case 3: return lookThick(la, *in, 61);
            case 4: lookToolDefinition(la, *in); return 0;
            case 5: lookToolChange(la, *in, tool); return 0;
            case 6: lookTexts(la, *in, [&](std::string_view t) { texts.append(t).push_back('\n'); }); return 0;
            default: {
                const PartInfoLook p = lookUnits(la, *in);
                return p.found ? p.units : -1;
            }
            }
        };
        std::string keptTexts, plainTexts;
        const double a = ask(kept, keptTexts), b = ask(plain, plainTexts);
        if (!(a == b || (std::isnan(a) && std::isnan(b))) || keptTexts != plainTexts ||
            in->currentOffset() != at || kept.toolDefinitionFound != plain.toolDefinitionFound ||
            kept.toolDefinition != plain.toolDefinition || kept.toolChange199Found != plain.toolChange199Found ||
            kept.toolChange199 != plain.toolChange199 || kept.toolChange201Found != plain.toolChange201Found ||
            kept.toolChange201 != plain.toolChange201 || kept.wireMalformed != plain.wireMalformed)
            propertyFailed("a kept look-ahead answer differs from the plain scan's");
        at += loopRecordBytes(inc[at], inc[at + 1]);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < kOptionBytes) return 0;
    const zeftran::TranslatorOptions options = decodeOptions(data);
    const std::span<const uint8_t> inc(data + kOptionBytes, size - kOptionBytes);
    auto translate = [&](zeftran::OutputSink& sink) {
        zeftran::ModalState modal;
        auto in = zeftran::IncStream::fromMemory(inc);
        zeftran::AptWriter writer(sink);
        zeftran::NullProgress progress;
        QuietMessages messages;
        const int result = zeftran::runRecordLoop(options, modal, *in, writer, progress, messages);
        writer.flush();
        return result;
    };
    CollectingSink first;
    const int result = translate(first);
    checkOutput(result, first.text);
    ComparingSink second(first.text);
    if (translate(second) != result || !second.same || second.at != first.text.size())
        propertyFailed("the same input translated again gives other bytes");
    compareLookAhead(inc, static_cast<uint32_t>(data[1]) >> 3 | static_cast<uint32_t>(data[5]) << 5);
    return 0;
}
