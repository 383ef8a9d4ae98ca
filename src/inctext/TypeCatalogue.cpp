// Builds the type catalogue from the record catalogue and the layouts, and
// writes it as plain text and as roff.
#include "inctext/TypeCatalogue.h"

#include <map>

#include "inc/Records.h"

namespace zeftran::inctext {

namespace {

// Presents one list of type groups in two formats. typeCatalogue walks all 256 type bytes, joins
// those that share a layout and a size text, and puts the header first and the thread points last.
// catalogueText and catalogueRoff each build that list anew and differ only in how they lay it
// out, so a change to the grouping or the size wording shows in both.
constexpr std::string_view kUnits =
    "Lengths are in the file's units: millimetres when bit 0 of the tool change's "
    "units code is set, inches otherwise. Numbers are little-endian; @N is the byte "
    "offset of a field in the payload.";

std::string words(int w) {
    return std::to_string(w) + " words (" + std::to_string(2 * w) + " bytes)";
}

// The result is also part of the grouping key in typeCatalogue, so a change of wording for some
// types can split or join groups.
std::string sizeText(int type) {
    const RecordInfo& info = recordInfo(type);
    switch (info.rule) {
    case SizeRule::Fixed: return words(info.words);
    case SizeRule::Any: return "any size";
    case SizeRule::NoneRead: return "no payload: nothing is read after the size byte, which must be 0";
    case SizeRule::Roughing:
        return words(info.words) + " when the roughing cycle is translated; passed over otherwise, "
               "whatever its size";
    case SizeRule::Unrecognised: break;
    }
    // Only unrecognised types get here. A minimum size is added just for layouts that fit longer
    // payloads too; the layout's size is in bytes and is halved to words.
    const RecordLayout* l = recordLayout(type);
    std::string s = "passed over by the record loop; read by the look-ahead";
    if (l && l->fit == LayoutFit::AtLeast) s += ", " + std::to_string(l->size / 2) + " words or more";
    return s;
}

// Appends `text` wrapped at `width` columns, each line after `indent`.
void wrap(std::string& out, std::string_view text, size_t indent, size_t width) {
    // The caller must already have written `indent` columns on the current line, as only the lines
    // started here are indented.
    size_t column = indent;
    bool first = true;
    while (!text.empty()) {
        const size_t end = text.find(' ');
        const std::string_view word = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        // The 1 is the space before the word: at column 70 with width 78, a word of 7 characters
        // still fits and one of 8 moves down. The first word on a line is never moved, so an
        // overlong word stands on a line of its own and the loop still goes on.
        if (!first && column + 1 + word.size() > width) {
            out += '\n';
            out.append(indent, ' ');
            column = indent;
            first = true;
        }
        if (!first) {
            out += ' ';
            ++column;
        }
        out += word;
        column += word.size();
        first = false;
    }
}

// Roff text with its backslashes and leading dots made safe.
std::string roff(std::string_view s) {
    std::string r;
    for (char c : s) {
        if (c == '\\') r += "\\e";
        else if (c == '-') r += "\\-";
        else r += c;
    }
    // A dot or apostrophe at the start of a line would make roff read it as a request. The
    // zero-width \& in front prevents that, and is added after the loop so that its backslash is
    // not escaped.
    if (!r.empty() && (r[0] == '.' || r[0] == '\'')) r.insert(0, "\\&");
    return r;
}

}  // namespace

std::string fieldTypeName(const FieldLayout& f) {
    switch (f.type) {
    case FieldType::U8: return "u8";
    case FieldType::U16: return "u16";
    case FieldType::S16: return "s16";
    case FieldType::S32: return "s32";
    case FieldType::F32: return "f32";
    case FieldType::F64: return "f64";
    // Length 0 marks a text field without a fixed length, shown without brackets.
    case FieldType::Text: return f.length ? "text[" + std::to_string(f.length) + "]" : "text";
    }
    return {};
}

std::vector<TypeGroup> typeCatalogue() {
    std::vector<TypeGroup> groups;
    TypeGroup header;
    header.title = "header";
    header.size = "94 bytes at the start of the file; bytes 4 to 93 are not interpreted";
    header.layout = &layout::kHeader;
    groups.push_back(header);

    // Types of one layout and one size rule share a group, placed at its first type.
    std::map<std::pair<const RecordLayout*, std::string>, size_t> index;
    // Going upwards by type keeps the types in each group sorted and orders the groups by their
    // lowest type.
    for (int type = 0; type < 256; ++type) {
        const RecordInfo& info = recordInfo(type);
        const RecordLayout* l = recordLayout(type);
        if (info.rule == SizeRule::Unrecognised && !l) continue;
        std::string_view name = info.name.empty() ? lookAheadRecordName(type) : info.name;
        std::string size = sizeText(type);
        // The index offered is the place the new group will take, so the push_back below must
        // follow before anything else is added to `groups`. For a known key the offer is ignored
        // and `at` leads to the existing group.
        auto [at, added] = index.try_emplace({l, size}, groups.size());
        if (added) {
            TypeGroup g;
            g.size = size;
            g.layout = l;
            groups.push_back(std::move(g));
        }
        groups[at->second].types.emplace_back(type, name);
    }

    TypeGroup points;
    points.title = "thread points";
    points.size =
        "the records after a record 84, of any type: its start point of 6 words, then records of 0 "
        "or 6 words up to an end marker 80 or 220, which ends the sequence";
    points.layout = &threadPointLayout();
    groups.push_back(points);
    return groups;
}

std::string catalogueText() {
    std::string out = "Record types of an INC file as zeftran frames and reads them.\n";
    wrap(out, kUnits, 0, 78);
    out += "\n";
    for (const TypeGroup& g : typeCatalogue()) {
        out += '\n';
        if (!g.title.empty()) {
            out += g.title;
            out += '\n';
        }
        for (const auto& [type, name] : g.types) {
            std::string t = std::to_string(type);
            out += t;
            // A type has at most three digits, so the subtraction cannot go below 2 and names
            // start at column 5, in line with the size text.
            out.append(5 - t.size(), ' ');
            out += name;
            out += '\n';
        }
        out += "     ";
        wrap(out, "size: " + g.size, 5, 78);
        out += '\n';
        if (!g.layout) continue;
        for (const FieldLayout& f : g.layout->fields) {
            std::string line = "     " + std::string(f.name);
            // Pads name, type and offset to columns 27, 36 and 42. An entry too long for its
            // column still gets one space, which keeps it apart from the next but shifts the rest
            // of that line. Continuation lines of the meaning start at column 42.
            line.append(line.size() < 27 ? 27 - line.size() : 1, ' ');
            line += fieldTypeName(f);
            line.append(line.size() < 36 ? 36 - line.size() : 1, ' ');
            line += '@' + std::to_string(f.offset);
            line.append(line.size() < 42 ? 42 - line.size() : 1, ' ');
            out += line;
            wrap(out, f.meaning, 42, 78);
            out += '\n';
        }
    }
    return out;
}

std::string catalogueRoff() {
    std::string out = roff(kUnits) + "\n";
    for (const TypeGroup& g : typeCatalogue()) {
        out += ".SS \"";
        if (!g.title.empty()) {
            out += roff(g.title);
        } else {
            // Groups made from record types have no title, so their type numbers serve as the
            // heading, such as "80, 220".
            for (size_t i = 0; i < g.types.size(); ++i) {
                if (i) out += ", ";
                out += std::to_string(g.types[i].first);
            }
        }
        out += "\"\n";
        // .br forces a line break; without it roff would fill the entries into one paragraph.
        for (const auto& [type, name] : g.types) out += ".br\n" + std::to_string(type) + " \\- " + roff(name) + "\n";
        out += ".br\nSize: " + roff(g.size) + ".\n";
        if (!g.layout) continue;
        for (const FieldLayout& f : g.layout->fields) {
            out += ".TP\n.B " + roff(f.name) + "\n";
            out += fieldTypeName(f) + " at @" + std::to_string(f.offset) + ": " + roff(f.meaning) + "\n";
        }
    }
    return out;
}

}  // namespace zeftran::inctext
