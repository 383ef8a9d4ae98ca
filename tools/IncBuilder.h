// Builds INC files in memory: the header, then records added one by one with
// typed little-endian fields. Used by the tests and the example generator.
#pragma once

#include <bit>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace zeftran {

// The payload of one record, built field by field.
class Payload {
public:
    Payload& u8(uint8_t v) {
        bytes.push_back(v);
        return *this;
    }
    Payload& u16(uint16_t v) { return u8(static_cast<uint8_t>(v)).u8(static_cast<uint8_t>(v >> 8)); }
    Payload& s16(int16_t v) { return u16(static_cast<uint16_t>(v)); }
    Payload& u32(uint32_t v) {
        for (int i = 0; i < 4; ++i) u8(static_cast<uint8_t>(v >> (8 * i)));
        return *this;
    }
    Payload& s32(int32_t v) { return u32(static_cast<uint32_t>(v)); }
    Payload& f32(float v) { return u32(std::bit_cast<uint32_t>(v)); }
    Payload& f32s(std::initializer_list<float> vs) {
        for (float v : vs) f32(v);
        return *this;
    }
    Payload& f64(double v) {
        uint64_t b = std::bit_cast<uint64_t>(v);
        for (int i = 0; i < 8; ++i) u8(static_cast<uint8_t>(b >> (8 * i)));
        return *this;
    }
    Payload& f64s(std::initializer_list<double> vs) {
        for (double v : vs) f64(v);
        return *this;
    }
    Payload& text(std::string_view s) {
        bytes.insert(bytes.end(), s.begin(), s.end());
        return *this;
    }
    Payload& zeros(size_t n) {
        bytes.insert(bytes.end(), n, 0);
        return *this;
    }
    // Pads with zeros up to `n` bytes. Kept out of line: inlined into a chain
    // of put* calls, g++ 12 reports a false array-bounds warning.
    [[gnu::noinline]] Payload& padTo(size_t n) {
        if (bytes.size() < n) bytes.resize(n, 0);
        return *this;
    }
    // Sets little-endian fields at a byte offset, growing the payload as needed.
    Payload& putS32(size_t off, int32_t v) {
        padTo(off + 4);
        for (int i = 0; i < 4; ++i) bytes[off + i] = static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i));
        return *this;
    }
    Payload& putS16(size_t off, int16_t v) {
        padTo(off + 2);
        bytes[off] = static_cast<uint8_t>(v);
        bytes[off + 1] = static_cast<uint8_t>(static_cast<uint16_t>(v) >> 8);
        return *this;
    }
    Payload& putF32(size_t off, float v) { return putS32(off, std::bit_cast<int32_t>(v)); }
    Payload& putF64(size_t off, double v) {
        padTo(off + 8);
        uint64_t b = std::bit_cast<uint64_t>(v);
        for (int i = 0; i < 8; ++i) bytes[off + i] = static_cast<uint8_t>(b >> (8 * i));
        return *this;
    }
    Payload& putText(size_t off, std::string_view s) {
        padTo(off + s.size());
        for (size_t i = 0; i < s.size(); ++i) bytes[off + i] = static_cast<uint8_t>(s[i]);
        return *this;
    }

    std::vector<uint8_t> bytes;
};

class IncBuilder {
public:
    // A valid header (mark 59111, version 302, 90 zero bytes).
    IncBuilder() { header(59111, 302); }

    IncBuilder& header(uint16_t mark, uint16_t version) {
        bytes.assign(94, 0);
        bytes[0] = static_cast<uint8_t>(mark);
        bytes[1] = static_cast<uint8_t>(mark >> 8);
        bytes[2] = static_cast<uint8_t>(version);
        bytes[3] = static_cast<uint8_t>(version >> 8);
        return *this;
    }

    // A record whose size byte is the payload length in words (odd lengths
    // are padded with a zero byte).
    IncBuilder& record(int type, const Payload& p = {}) {
        std::vector<uint8_t> b = p.bytes;
        if (b.size() % 2) b.push_back(0);
        return recordWithSize(type, static_cast<int>(b.size() / 2), b);
    }
    // A record with an explicit size byte and exactly these payload bytes.
    IncBuilder& recordWithSize(int type, int sizeWords, const std::vector<uint8_t>& payload) {
        bytes.push_back(static_cast<uint8_t>(type));
        bytes.push_back(static_cast<uint8_t>(sizeWords));
        bytes.insert(bytes.end(), payload.begin(), payload.end());
        return *this;
    }
    IncBuilder& raw(std::initializer_list<uint8_t> b) {
        bytes.insert(bytes.end(), b);
        return *this;
    }
    IncBuilder& text(int type, std::string_view s) { return record(type, Payload().text(s)); }
    IncBuilder& move(int type, float x, float y, float z) {
        return record(type, Payload().f32s({x, y, z}));
    }
    IncBuilder& axisMove(int type, float x, float y, float z, float i, float j, float k) {
        return record(type, Payload().f32s({x, y, z, i, j, k}));
    }

    std::string str() const { return std::string(bytes.begin(), bytes.end()); }

    std::vector<uint8_t> bytes;
};

}  // namespace zeftran
