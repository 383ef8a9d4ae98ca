// Bounds-checked little-endian reads from a payload and stores into a fixed
// layout. Sizes are checked before the reads: the record loop frames each
// payload by its catalogue size, whose layout holds every field read. A read
// outside the view all the same yields zero (a store is dropped) and never
// touches memory outside it.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace zeftran {

class ByteView {
public:
    ByteView() = default;
    ByteView(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    const uint8_t* data() const { return data_; }
    size_t size() const { return size_; }

    uint8_t u8(size_t off) const { return has(off, 1) ? data_[off] : uint8_t{0}; }
    uint16_t u16(size_t off) const { return load<uint16_t>(off); }
    int16_t s16(size_t off) const { return static_cast<int16_t>(u16(off)); }
    uint32_t u32(size_t off) const { return load<uint32_t>(off); }
    int32_t s32(size_t off) const { return static_cast<int32_t>(u32(off)); }
    uint64_t u64(size_t off) const { return load<uint64_t>(off); }
    float f32(size_t off) const { return std::bit_cast<float>(u32(off)); }
    double f64(size_t off) const { return std::bit_cast<double>(u64(off)); }

    // The first n bytes, or n zero bytes where the view holds fewer: a view
    // of a size known where n is, so that reads at known offsets within it
    // need no check of their own (for the fixed layouts; n at most 256).
    ByteView fixed(size_t n) const {
        static constexpr uint8_t kZeros[256] = {};
        if (n <= size_) return {data_, n};
        return {kZeros, n < sizeof kZeros ? n : sizeof kZeros};
    }

    // Text from `off` up to the first zero byte, at most `maxLen` bytes and
    // never past the view.
    std::string_view text(size_t off, size_t maxLen) const {
        if (off > size_) return {};
        size_t avail = size_ - off;
        size_t len = maxLen < avail ? maxLen : avail;
        const void* nul = std::memchr(data_ + off, 0, len);
        if (nul) len = static_cast<size_t>(static_cast<const uint8_t*>(nul) - (data_ + off));
        return {reinterpret_cast<const char*>(data_ + off), len};
    }
    // The whole view as a text, cut at its first zero byte.
    std::string_view text() const { return text(0, size_); }

private:
    bool has(size_t off, size_t n) const { return off <= size_ && n <= size_ - off; }

    // One bounds check and one load; the bytes are little-endian.
    template <typename T>
    T load(size_t off) const {
        if (!has(off, sizeof(T))) return T{0};
        T v;
        std::memcpy(&v, data_ + off, sizeof(T));
        if constexpr (std::endian::native == std::endian::big) v = byteswap(v);
        return v;
    }
    template <typename T>
    static T byteswap(T v) {
        T r = 0;
        for (size_t i = 0; i < sizeof(T); ++i) r = static_cast<T>((r << 8) | ((v >> (8 * i)) & 0xFF));
        return r;
    }

    const uint8_t* data_ = nullptr;
    size_t size_ = 0;
};

// Little-endian stores into a fixed byte layout, bounds-checked the same way.
class ByteSpan {
public:
    ByteSpan(uint8_t* data, size_t size) : data_(data), size_(size) {}
    void u8(size_t off, uint8_t v) {
        if (has(off, 1)) data_[off] = v;
    }
    void u16(size_t off, uint16_t v) {
        if (!has(off, 2)) return;
        data_[off] = static_cast<uint8_t>(v);
        data_[off + 1] = static_cast<uint8_t>(v >> 8);
    }
    void s32(size_t off, int32_t v) { u32(off, static_cast<uint32_t>(v)); }
    void u32(size_t off, uint32_t v) {
        if (!has(off, 4)) return;
        for (int i = 0; i < 4; ++i) data_[off + i] = static_cast<uint8_t>(v >> (8 * i));
    }
    void u64(size_t off, uint64_t v) {
        if (!has(off, 8)) return;
        for (int i = 0; i < 8; ++i) data_[off + i] = static_cast<uint8_t>(v >> (8 * i));
    }
    void f32(size_t off, float v) { u32(off, std::bit_cast<uint32_t>(v)); }
    void f64(size_t off, double v) { u64(off, std::bit_cast<uint64_t>(v)); }
    void copy(size_t off, const uint8_t* src, size_t n) {
        if (has(off, n) && n) std::memcpy(data_ + off, src, n);
    }

private:
    bool has(size_t off, size_t n) const { return off <= size_ && n <= size_ - off; }
    uint8_t* data_;
    size_t size_;
};

}  // namespace zeftran
