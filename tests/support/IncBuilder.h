// Builds INC files in memory: the header, then records added one by one, their
// payloads laid out by the record layouts with fields set by name (or, for
// malformed inputs, byte by byte). Used by the tests and the example generator.
#pragma once

#include <bit>
#include <cstdint>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "inc/RecordLayouts.h"

namespace zeftran {

// The payload of one record, built field by field.
class Payload {
public:
    Payload() = default;
    // A zero payload of the layout's size whose fields set() then fills.
    explicit Payload(const RecordLayout& layout) : layout_(&layout) { padTo(layout.size); }
    // The same for the layout of a record type.
    static Payload of(int type) {
        const RecordLayout* l = recordLayout(type);
        if (!l) throw std::invalid_argument("no layout for record type " + std::to_string(type));
        return Payload(*l);
    }

    // Sets the field `name` of the layout to `v`, converted to the field's type.
    template <typename V>
        requires std::is_arithmetic_v<V>
    Payload& set(std::string_view name, V v) {
        const FieldLayout& f = fieldOf(name);
        switch (f.type) {
        case FieldType::U8:
            padTo(f.offset + 1);
            bytes[f.offset] = static_cast<uint8_t>(v);
            return *this;
        case FieldType::U16: return putS16(f.offset, static_cast<int16_t>(static_cast<uint16_t>(v)));
        case FieldType::S16: return putS16(f.offset, static_cast<int16_t>(v));
        case FieldType::S32: return putS32(f.offset, static_cast<int32_t>(v));
        case FieldType::F32: return putF32(f.offset, static_cast<float>(v));
        case FieldType::F64: return putF64(f.offset, static_cast<double>(v));
        case FieldType::Text: break;
        }
        throw std::invalid_argument("field " + std::string(name) + " holds a text");
    }
    // Sets the numeric fields of the layout in their order, as many as given.
    Payload& values(std::initializer_list<double> vs) {
        if (!layout_ || vs.size() > layout_->fields.size()) throw std::invalid_argument("more values than fields");
        const double* v = vs.begin();
        for (size_t i = 0; i < vs.size(); ++i) set(layout_->fields[i].name, v[i]);
        return *this;
    }
    Payload& set(std::string_view name, std::string_view text) {
        const FieldLayout& f = fieldOf(name);
        if (f.type != FieldType::Text) throw std::invalid_argument("field " + std::string(name) + " holds a number");
        return putText(f.offset, text);
    }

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

private:
    const FieldLayout& fieldOf(std::string_view name) const {
        const FieldLayout* f = layout_ ? layout_->field(name) : nullptr;
        if (!f) throw std::invalid_argument("no field " + std::string(name) + " in the layout");
        return *f;
    }

    const RecordLayout* layout_ = nullptr;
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
    // A record of the type's layout with its numeric fields set in their order.
    IncBuilder& fields(int type, std::initializer_list<double> values) {
        return record(type, Payload::of(type).values(values));
    }
    // A position record, or a point of a thread sequence for a type without a layout.
    IncBuilder& move(int type, float x, float y, float z) {
        const RecordLayout* l = recordLayout(type);
        return record(type, Payload(l ? *l : layout::kThreadPoint).set("x", x).set("y", y).set("z", z));
    }
    IncBuilder& axisMove(int type, float x, float y, float z, float i, float j, float k) {
        return record(type, Payload::of(type).set("x", x).set("y", y).set("z", z).set("i", i).set("j", j).set("k", k));
    }

    std::string str() const { return std::string(bytes.begin(), bytes.end()); }

    std::vector<uint8_t> bytes;
};

}  // namespace zeftran
