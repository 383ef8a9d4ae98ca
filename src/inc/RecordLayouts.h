// Payload layouts of the INC record types as fields (name, byte offset, type),
// for tools that show or compose records field by field.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace zeftran {

enum class FieldType : uint8_t { U8, U16, S16, S32, F32, F64, Text };

struct FieldLayout {
    std::string_view name;
    uint16_t offset = 0;
    FieldType type = FieldType::U8;
    // Bytes of a Text field; 0 means the rest of the payload.
    uint16_t length = 0;
};

// Which payload sizes a layout describes.
enum class LayoutFit : uint8_t {
    Exact,    // exactly `size` bytes
    AtLeast,  // `size` bytes or more; the fields lie in the first `size`
    Any,      // any size (text records)
};

struct RecordLayout {
    std::span<const FieldLayout> fields;
    uint16_t size = 0;
    LayoutFit fit = LayoutFit::Exact;

    bool fits(size_t payloadBytes) const {
        switch (fit) {
        case LayoutFit::Exact: return payloadBytes == size;
        case LayoutFit::AtLeast: return payloadBytes >= size;
        case LayoutFit::Any: return true;
        }
        return false;
    }
    // The field named `name`, or null.
    const FieldLayout* field(std::string_view name) const;
};

// Bytes a field occupies in a payload of `payloadBytes`.
size_t fieldBytes(const FieldLayout& f, size_t payloadBytes);

// The layout of a record type's payload as the record loop or a look-ahead
// scan reads it, or null for types that carry no payload of known layout
// (unrecognised and none-read types).
const RecordLayout* recordLayout(int type);

// One point of the sequence that a thread record 84 reads itself: three
// floats, the first along the thread, the second the radius.
const RecordLayout& threadPointLayout();

}  // namespace zeftran
