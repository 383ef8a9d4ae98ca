// A short, deterministic run of one fuzz target over APT text (the reader,
// the report, the plot or the viewer, linked in by the build): the seed
// corpus fuzz/apt_corpus, the fixtures of tests/data/hostile, the shipped
// examples' APT files, and a fixed number of mutations of them. A crash, a sanitizer report or a failed property of
// the target (it aborts) fails the suite; scripts/fuzz.sh runs the real
// fuzzer for longer.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>


extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

// The plot and the viewer set up Qt's fonts, which keep memory to the end.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace zeftran {
namespace {

std::vector<std::string> seeds() {
    std::vector<std::string> s;
    for (const char* dir : {"/fuzz/apt_corpus", "/tests/data/hostile", "/examples"}) {
        const std::filesystem::path p = std::string(ZEFTRAN_SOURCE_DIR) + dir;
        if (!std::filesystem::exists(p)) continue;
        for (const auto& e : std::filesystem::directory_iterator(p)) {
            if (!e.is_regular_file() || (std::string(dir) == "/examples" && e.path().extension() != ".apt")) continue;
            std::ifstream f(e.path(), std::ios::binary);
            s.emplace_back(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
        }
    }
    return s;
}

void run(const std::string& text) {
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

TEST(AptFuzzReplay, SeedCorpusRunsCleanly) {
    const auto s = seeds();
    ASSERT_GT(s.size(), 10u);
    for (const std::string& text : s) run(text);
}

TEST(AptFuzzReplay, FixedMutationsRunCleanly) {
    const auto s = seeds();
    ASSERT_FALSE(s.empty());
    // Pieces that APT text is made of, and those that break it.
    static const char* const kPieces[] = {
        "\r\n", "\n", "\r", "$", "$$", ",", "/", " ", "GOTO/", "CIRCLE/", "CYCLE/", "FROM/", "GODLTA/",
        "LOADTL/", "TURRET/", "UNITS/INCH", "FEDRAT/", "SPINDL/", "DELAY/", "RAPID", "MULTAX/ON",
        "nan", "-inf", "1e39", "-1e308", "1e308", "0", "-0", "1e-320", "\xff", "\xc3", "\x00", "END", "FINI",
    };
    std::mt19937_64 rng(20270104);
    for (int i = 0; i < ZEFTRAN_FUZZ_MUTATIONS; ++i) {
        std::string v = s[rng() % s.size()];
        const int edits = 1 + static_cast<int>(rng() % 6);
        for (int k = 0; k < edits; ++k) {
            const size_t at = v.empty() ? 0 : rng() % (v.size() + 1);
            switch (rng() % 5) {
            case 0:
                if (at < v.size()) v[at] = static_cast<char>(v[at] ^ (1u << (rng() % 8)));
                break;
            case 1: v.resize(at); break;
            case 2: {
                const char* piece = kPieces[rng() % std::size(kPieces)];
                v.insert(at, piece, std::max<size_t>(1, std::strlen(piece)));
                break;
            }
            case 3:  // a number replaced by another
                if (size_t d = v.find_first_of("0123456789", at); d != std::string::npos)
                    v.replace(d, 1, kPieces[21 + rng() % 8]);
                break;
            case 4: {  // a stretch repeated elsewhere
                const size_t len = std::min<size_t>(v.size() - std::min(at, v.size()), 1 + rng() % 200);
                const std::string chunk = v.substr(std::min(at, v.size()), len);
                v.insert(rng() % (v.size() + 1), chunk);
                break;
            }
            }
        }
        run(v);
    }
}

}  // namespace
}  // namespace zeftran
