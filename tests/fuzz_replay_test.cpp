// A short, deterministic fuzzing run: the fuzz target over the seed corpus
// and a fixed number of mutations of it. A crash, a sanitizer report or an
// output that breaks one of the target's properties (it aborts) fails the
// suite; the real fuzzer runs for longer with scripts/fuzz.sh.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <random>
#include <vector>

#include "Subprocess.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace zeftran {
namespace {

std::vector<std::vector<uint8_t>> seeds() {
    std::vector<std::vector<uint8_t>> s;
    for (const char* dir : {"/fuzz/corpus", "/examples"}) {
        std::filesystem::path p = std::string(ZEFTRAN_SOURCE_DIR) + dir;
        if (!std::filesystem::exists(p)) continue;
        for (const auto& e : std::filesystem::directory_iterator(p)) {
            if (!e.is_regular_file() || e.path().extension() != ".inc") continue;
            std::string bytes = test::readFile(e.path().string());
            std::vector<uint8_t> v(bytes.begin(), bytes.end());
            // Example files get option bytes in front; corpus files carry their own.
            if (std::string(dir) == "/examples") v.insert(v.begin(), 6, 0);
            s.push_back(std::move(v));
        }
    }
    return s;
}

TEST(FuzzReplay, SeedCorpusRunsCleanly) {
    auto s = seeds();
    ASSERT_FALSE(s.empty());
    for (auto& v : s) LLVMFuzzerTestOneInput(v.data(), v.size());
}

TEST(FuzzReplay, FixedMutationsRunCleanly) {
    auto s = seeds();
    ASSERT_FALSE(s.empty());
    std::mt19937_64 rng(20261218);
    for (int i = 0; i < 20000; ++i) {
        std::vector<uint8_t> v = s[rng() % s.size()];
        int edits = 1 + static_cast<int>(rng() % 8);
        for (int k = 0; k < edits && !v.empty(); ++k) {
            size_t at = rng() % v.size();
            switch (rng() % 6) {
            case 0: v[at] ^= static_cast<uint8_t>(1u << (rng() % 8)); break;
            case 1: v[at] = static_cast<uint8_t>(rng()); break;
            case 2: v.resize(at); break;
            case 3: v.insert(v.begin() + static_cast<std::ptrdiff_t>(at), static_cast<uint8_t>(rng())); break;
            case 4: {  // a random record header
                uint8_t rec[2] = {static_cast<uint8_t>(rng()), static_cast<uint8_t>(rng() % 64)};
                v.insert(v.begin() + static_cast<std::ptrdiff_t>(at), rec, rec + 2);
                break;
            }
            case 5: {  // repeat a stretch
                size_t len = std::min<size_t>(v.size() - at, 1 + rng() % 64);
                std::vector<uint8_t> chunk(v.begin() + static_cast<std::ptrdiff_t>(at),
                                           v.begin() + static_cast<std::ptrdiff_t>(at + len));
                v.insert(v.begin() + static_cast<std::ptrdiff_t>(rng() % (v.size() + 1)), chunk.begin(), chunk.end());
                break;
            }
            }
        }
        if (!v.empty() && rng() % 4 == 0) v[0] = static_cast<uint8_t>(rng());  // other options
        LLVMFuzzerTestOneInput(v.data(), v.size());
    }
}

}  // namespace
}  // namespace zeftran
