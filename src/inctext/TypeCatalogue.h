// The catalogue of record types as the tools list it (--types) and their
// manual pages print it: every type the translator frames, with its name,
// size and fields, grouped by shared layout, all from the record catalogue
// and the record layouts.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "inc/RecordLayouts.h"

namespace zeftran::inctext {

struct TypeGroup {
    std::vector<std::pair<int, std::string_view>> types;  // type and name; none for the thread points
    std::string title;                                    // set for the header and the thread points
    std::string size;                                     // the sizes the record takes
    const RecordLayout* layout = nullptr;                 // null for records without a payload
};

// The header, the record types in type order (types of one layout and size
// rule together), and the points of a thread sequence.
std::vector<TypeGroup> typeCatalogue();

// As `--types` prints it.
std::string catalogueText();
// As roff for a manual page section.
std::string catalogueRoff();

// The type of a field as the listing names it: u8, u16, s16, s32, f32, f64,
// or text[N] (text for a text to the end of the payload).
std::string fieldTypeName(const FieldLayout& f);

}  // namespace zeftran::inctext
