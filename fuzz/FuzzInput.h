// What the fuzz targets over APT text share: the choices a target makes
// besides the text (page size, chunk sizes, options) come from a hash of the
// input, so that the seed corpus stays plain APT text and any mutation of it
// may change them too; and a failed property aborts, as a crash does.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace zeftran::fuzz {

// FNV-1a of the input, mixed so that every bit depends on every byte.
inline uint64_t inputHash(const uint8_t* data, size_t size) {
    uint64_t h = 14695981039346656037ull;
    for (size_t i = 0; i < size; ++i) h = (h ^ data[i]) * 1099511628211ull;
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdull;
    return h ^ (h >> 33);
}

// Takes `count` choices' worth of bits from the hash, low bits first.
class Choices {
public:
    explicit Choices(uint64_t hash) : bits_(hash) {}
    unsigned take(unsigned count) {
        const unsigned n = static_cast<unsigned>(bits_ % count);
        bits_ /= count;
        return n;
    }

private:
    uint64_t bits_;
};

[[noreturn]] inline void propertyFailed(const char* target, const char* property, std::string_view detail = {}) {
    std::fprintf(stderr, "%s: %s\n", target, property);
    if (!detail.empty()) std::fprintf(stderr, "  %.*s\n", static_cast<int>(detail.size()), detail.data());
    std::abort();
}

}  // namespace zeftran::fuzz
