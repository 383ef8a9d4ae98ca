// Parses the text form statement by statement and writes the bytes each one
// stands for; the framing state machine says which layout a record's fields
// belong to and what size byte it takes when none is given.
#include "inctext/IncCompose.h"

#include <algorithm>
#include <array>
#include <optional>

#include "inc/Bytes.h"
#include "inc/RecordLayouts.h"
#include "inc/Records.h"
#include "inctext/TextValues.h"

namespace zeftran::inctext {

namespace {

// Turns the text form back into file bytes, one statement per line. composeInc feeds lines to
// addLine, which splits them into items; statement looks at the first item and hands the rest to
// header, tail or record, which append to bytes_. A record is refused until started_ is set, and
// no statement is taken once ended_ is. The first error sets failed_, which stops all later lines.
// framer_ must hear of the records in file order, because it decides the role of the next one. The
// limit of 510 is 255 words, the most a size byte can state, at two bytes each.
constexpr size_t kMaxPayload = 510;

bool isBlank(char c) { return c == ' ' || c == '\t'; }

std::string quote(std::string_view s) {
    std::string q;
    q.reserve(s.size() + 2);
    q += '\'';
    q += s;
    q += '\'';
    return q;
}

std::string recordName(RecordRole role, int type, int size) {
    return "record " + std::to_string(type) + " (" +
           std::string(recordDisplayName(role, type, size)) + ")";
}

}  // namespace

// The key and value are views into the line given to addLine, so an item must not outlive that
// line. Only `text` owns its bytes, because the decoded text can differ from what is written
// between the quotes.
struct IncComposer::Item {
    size_t column = 0;  // 1-based column of the item
    std::string_view key;
    bool hasValue = false;
    std::string_view value;  // as written; for a quoted text, with its quotes
    size_t valueColumn = 0;
    bool quoted = false;
    std::vector<uint8_t> text;  // the bytes of a quoted text
};

// Returns false so that callers can report and leave in one statement. The line comes from line_,
// so a caller supplies only the column.
bool IncComposer::fail(size_t column, std::string message) {
    failed_ = true;
    error_ = {line_, column, std::move(message)};
    return false;
}

bool IncComposer::addLine(std::string_view line) {
    if (failed_) return false;
    ++line_;
    // The caller splits at the line feed alone, so a line ending in CR LF still carries its
    // carriage return here.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);

    std::vector<Item> items;
    size_t i = 0;
    while (i < line.size()) {
        if (isBlank(line[i])) {
            ++i;
            continue;
        }
        // A '#' or '(' counts only where an item would begin. Inside a key or an unquoted value it
        // is an ordinary character, so a=b#c has the value b#c.
        if (line[i] == '#') break;
        if (line[i] == '(') {  // a description, such as the record's name
            // Nested parentheses are counted: in "(a (b) c)" the depth runs 1, 2, 1, 0 and the
            // scan stops at the last one. A description must close on its own line.
            size_t depth = 0, j = i;
            for (; j < line.size(); ++j) {
                if (line[j] == '(') ++depth;
                if (line[j] == ')' && --depth == 0) break;
            }
            if (j == line.size()) return fail(i + 1, "unclosed '('");
            i = j + 1;
            continue;
        }
        Item item;
        item.column = i + 1;
        size_t start = i;
        while (i < line.size() && !isBlank(line[i]) && line[i] != '=') ++i;
        item.key = line.substr(start, i - start);
        // Later code reads key[0] without a test, so no item with an empty key may get past this
        // point.
        if (item.key.empty()) return fail(item.column, "a name must come before '='");
        if (i < line.size() && line[i] == '=') {
            item.hasValue = true;
            ++i;
            item.valueColumn = i + 1;
            if (i < line.size() && line[i] == '"') {
                size_t length = 0, errorAt = 0;
                std::string message;
                auto text = parseQuoted(line.substr(i), length, errorAt, message);
                // `errorAt` counts from the opening quote, which lies at index i; the 1 makes the
                // column 1-based. A quote at index 10 with an error 3 further on is reported at
                // column 14.
                if (!text) return fail(i + errorAt + 1, message);
                item.quoted = true;
                item.text = std::move(*text);
                item.value = line.substr(i, length);
                i += length;
                if (i < line.size() && !isBlank(line[i]))
                    return fail(i + 1, "a blank must follow the closing quote");
            } else {
                // The value runs to the next blank and may be empty, as in "a="; whether that is
                // acceptable is left to the parser of the field.
                size_t vs = i;
                while (i < line.size() && !isBlank(line[i])) ++i;
                item.value = line.substr(vs, i - vs);
            }
        }
        items.push_back(std::move(item));
    }
    return statement(items);
}

bool IncComposer::statement(std::vector<Item>& items) {
    // Blank lines and lines with only a comment or description end here, so they are allowed
    // anywhere, even before the header and after the tail.
    if (items.empty()) return true;
    size_t at = 0;
    if (!items[0].hasValue && !items[0].key.empty() && items[0].key[0] == '@') {
        // The offset the dump shows; the composer places records one after the other.
        std::string message;
        if (!parseInt(items[0].key.substr(1), 0, INT64_MAX, message))
            return fail(items[0].column, "bad offset " + quote(items[0].key));
        if (items.size() == 1) return fail(items[0].column, "a record must follow the offset");
        at = 1;
    }
    const Item& head = items[at];
    // Only the items behind the head are moved out, so `head` stays valid for the checks and
    // messages below.
    std::vector<Item> rest(std::make_move_iterator(items.begin() + static_cast<long>(at) + 1),
                           std::make_move_iterator(items.end()));
    if (head.hasValue)
        return fail(head.column, "expected 'header', 'tail' or a record type, found " +
                                     quote(std::string(head.key) + "="));
    if (ended_) return fail(head.column, "nothing may follow the tail");
    if (head.key == "header") {
        if (started_) return fail(head.column, "a second header");
        started_ = true;
        return header(rest);
    }
    if (head.key == "tail") {
        started_ = true;
        ended_ = true;
        return tail(rest);
    }
    std::string message;
    auto type = parseInt(head.key, 0, 255, message);
    // Tested before the missing header, so a misspelt word at the start of the text is reported as
    // such and not as a record out of place.
    if (!type)
        return fail(head.column,
                    "expected 'header', 'tail' or a record type 0 to 255, found " + quote(head.key));
    if (!started_) return fail(head.column, "the text must begin with a header");
    return record(static_cast<int>(*type), rest);
}

bool IncComposer::header(const std::vector<Item>& items) {
    std::array<uint8_t, kHeaderSize> h{};
    uint16_t mark = kFileMark, version = kFormatVersion;
    // Raw bytes are collected first and laid over the header at the end, so they win over mark and
    // version wherever they stand in the line. Where two patches overlap, the later one wins.
    std::vector<std::pair<size_t, std::vector<uint8_t>>> patches;
    for (const Item& item : items) {
        if (!item.hasValue) return fail(item.column, "expected name=value, found " + quote(item.key));
        std::string message;
        if (item.key == "mark" || item.key == "version") {
            auto v = parseInt(item.value, 0, 65535, message);
            if (!v) return fail(item.valueColumn, message);
            (item.key == "mark" ? mark : version) = static_cast<uint16_t>(*v);
        } else if (item.key[0] == '@') {
            auto off = parseInt(item.key.substr(1), 0, kHeaderSize - 1, message);
            if (!off) return fail(item.column, "bad header offset: " + message);
            auto bytes = parseHex(item.value, message);
            if (!bytes) return fail(item.valueColumn, message);
            // The end may touch the header size but not pass it: at @90 four bytes fit and five do
            // not.
            if (static_cast<size_t>(*off) + bytes->size() > kHeaderSize)
                return fail(item.column, "the bytes run past the 94-byte header");
            patches.emplace_back(static_cast<size_t>(*off), std::move(*bytes));
        } else {
            return fail(item.column, "the header has no field " + quote(item.key));
        }
    }
    ByteSpan fields(h.data(), h.size());
    fields.u16(layout::kHeader.u16("mark"), mark);
    fields.u16(layout::kHeader.u16("version"), version);
    for (const auto& [off, bytes] : patches) std::copy(bytes.begin(), bytes.end(), h.begin() + static_cast<long>(off));
    // Appended only once every item has been accepted, so a faulty header adds no bytes. Whatever
    // no item sets remains zero, apart from the default mark and version.
    bytes_.insert(bytes_.end(), h.begin(), h.end());
    return true;
}

bool IncComposer::tail(const std::vector<Item>& items) {
    // Several hex items are joined in the order written, and a tail without items is valid and
    // adds nothing.
    for (const Item& item : items) {
        if (item.key != "hex" || !item.hasValue)
            return fail(item.column, "a tail holds only hex=, found " + quote(item.key));
        std::string message;
        auto bytes = parseHex(item.value, message);
        if (!bytes) return fail(item.valueColumn, message);
        bytes_.insert(bytes_.end(), bytes->begin(), bytes->end());
    }
    return true;
}

bool IncComposer::record(int type, const std::vector<Item>& items) {
    // The role depends on the records already passed to framer_, so the same type number can be an
    // ordinary record in one place and a thread point in another. It has to be asked before
    // advance() is called for this record.
    const RecordRole role = framer_.roleOf(type);
    const RecordInfo& info = recordInfo(type);
    // The rule applies only in the ordinary role; as a thread point, a type of this kind may carry
    // a payload.
    const bool noneRead = role == RecordRole::Record && info.rule == SizeRule::NoneRead;
    // An ordinary type may have no layout. Such a record can still be written with size, hex and
    // @offset items, but not with named fields.
    const RecordLayout* layout =
        role == RecordRole::Record ? recordLayout(type) : &threadPointLayout();

    std::array<uint8_t, kMaxPayload> payload{};
    struct Span {
        size_t offset, length, column;
        std::string what;
    };
    // The size may stand behind the fields it must cover, so each write is remembered with its
    // column and checked when the whole line has been read.
    std::vector<Span> writes;
    std::optional<int> size;
    size_t extent = 0;

    // Copies n bytes and clears the rest up to `fill`, so a 5-byte text in a 20-byte field writes
    // 15 zeros after it. Without that, bytes set by an earlier item in the same line would show
    // behind the text. Items are applied in order, and a later one overwrites an earlier one.
    auto put = [&](const Item& item, size_t offset, const uint8_t* data, size_t n,
                   size_t fill) -> bool {
        size_t length = std::max(n, fill);
        std::string what = item.key == "hex" || item.key[0] == '@'
                               ? std::string("the bytes")
                               : "field " + quote(item.key);
        if (noneRead)
            return fail(item.column, recordName(role, type, 0) +
                                         " takes no payload: nothing is read after its size byte");
        if (offset + length > kMaxPayload)
            return fail(item.column, what + " at offset " + std::to_string(offset) + " (" +
                                         std::to_string(length) +
                                         " bytes) end past the largest payload of 510 bytes");
        std::copy(data, data + n, payload.begin() + static_cast<long>(offset));
        std::fill(payload.begin() + static_cast<long>(offset + n),
                  payload.begin() + static_cast<long>(offset + length), uint8_t{0});
        writes.push_back({offset, length, item.column, std::move(what)});
        // The furthest end of the writes, not their sum, sets the size where none is given; gaps
        // between them stay zero.
        extent = std::max(extent, offset + length);
        return true;
    };

    for (const Item& item : items) {
        if (!item.hasValue) return fail(item.column, "expected name=value, found " + quote(item.key));
        std::string message;
        if (item.key == "size") {
            if (size) return fail(item.column, "size given twice");
            auto v = parseInt(item.value, 0, 255, message);
            if (!v) return fail(item.valueColumn, message);
            size = static_cast<int>(*v);
            continue;
        }
        // hex= is the same as @0=, raw bytes from the start of the payload.
        if (item.key == "hex" || item.key[0] == '@') {
            size_t offset = 0;
            if (item.key[0] == '@') {
                auto off = parseInt(item.key.substr(1), 0, kMaxPayload - 1, message);
                if (!off) return fail(item.column, "bad payload offset: " + message);
                offset = static_cast<size_t>(*off);
            }
            auto bytes = parseHex(item.value, message);
            if (!bytes) return fail(item.valueColumn, message);
            if (!put(item, offset, bytes->data(), bytes->size(), 0)) return false;
            continue;
        }
        const FieldLayout* field = layout ? layout->field(item.key) : nullptr;
        if (!field) {
            return fail(item.column,
                        recordName(role, type, 6) + " has no field " + quote(item.key));
        }
        uint8_t b[8] = {};
        // A scratch value wide enough for the largest number, a double. Only the first n bytes of
        // it reach the payload.
        ByteSpan out(b, sizeof b);
        size_t n = 0;
        if (field->type == FieldType::Text) {
            if (!item.quoted) return fail(item.valueColumn, "a quoted text expected");
            // A field length of 0 means no fixed width: the text is then limited only by the
            // largest payload and is not padded.
            if (field->length && item.text.size() > field->length)
                return fail(item.valueColumn, "a text of " + std::to_string(item.text.size()) +
                                                  " bytes does not fit field " + quote(item.key) +
                                                  " of " + std::to_string(field->length) + " bytes");
            if (!put(item, field->offset, item.text.data(), item.text.size(), field->length))
                return false;
            continue;
        }
        if (item.quoted) return fail(item.valueColumn, "a number expected");
        switch (field->type) {
        case FieldType::U8:
        case FieldType::U16:
        case FieldType::S16:
        case FieldType::S32: {
            static constexpr std::array<std::pair<int64_t, int64_t>, 4> kRange = {{
                {0, 255}, {0, 65535}, {-32768, 32767}, {INT32_MIN, INT32_MAX},
            }};
            // The type itself is the index, so the table must keep the order in which FieldType
            // numbers these four.
            auto [lo, hi] = kRange[static_cast<size_t>(field->type)];
            auto v = parseInt(item.value, lo, hi, message);
            if (!v) return fail(item.valueColumn, message);
            n = field->type == FieldType::U8 ? 1 : field->type == FieldType::S32 ? 4 : 2;
            // Writes all four bytes and lets n cut off the rest, which relies on the low byte
            // coming first: -2 in an S16 field becomes FE FF.
            out.u32(0, static_cast<uint32_t>(*v));
            break;
        }
        case FieldType::F32: {
            auto v = parseFloat(item.value, message);
            if (!v) return fail(item.valueColumn, message);
            out.f32(0, *v);
            n = 4;
            break;
        }
        case FieldType::F64: {
            auto v = parseDouble(item.value, message);
            if (!v) return fail(item.valueColumn, message);
            out.f64(0, *v);
            n = 8;
            break;
        }
        // Text has left the loop body above; the case only completes the switch.
        case FieldType::Text: break;
        }
        if (!put(item, field->offset, b, n, 0)) return false;
    }

    if (!size) {
        // Rounds up to whole words: 7 bytes need 4 words, and the eighth byte is zero. The extent
        // is at most 510, so the result fits the size byte.
        const int fromExtent = static_cast<int>((extent + 1) / 2);
        switch (role) {
        case RecordRole::Record:
            // Types with a set size take it from the catalogue however few fields are given, so a
            // feed move is 6 words even when empty. Other types grow with what was written. A size
            // given in the text is used as it stands, without comparing it with the catalogue.
            if (info.rule == SizeRule::NoneRead) size = 0;
            else if (info.rule == SizeRule::Fixed || info.rule == SizeRule::Roughing) size = info.words;
            else size = fromExtent;
            break;
        // A thread start is at least 6 words long, even without fields.
        case RecordRole::ThreadStart: size = std::max(6, fromExtent); break;
        case RecordRole::ThreadPath:
        // Without any bytes written, these points have size 0; otherwise they take at least 6
        // words, as a start does.
        case RecordRole::ThreadEnd: size = extent ? std::max(6, fromExtent) : 0; break;
        }
    }
    // For a type that reads no payload, a given size goes into the size byte alone: "53 size=3"
    // yields just the bytes 35 03.
    const size_t length = noneRead ? 0 : static_cast<size_t>(*size) * 2;
    // Catches fields beyond a size that was given or came from the catalogue; they would otherwise
    // be cut off silently. The message points at the item, not at the size.
    for (const Span& w : writes) {
        if (w.offset + w.length > length)
            return fail(w.column, w.what + " at offset " + std::to_string(w.offset) + " (" +
                                      std::to_string(w.length) + " bytes) end past " +
                                      recordName(role, type, *size) + " of " + std::to_string(length) +
                                      " payload bytes");
    }
    bytes_.push_back(static_cast<uint8_t>(type));
    bytes_.push_back(static_cast<uint8_t>(*size));
    bytes_.insert(bytes_.end(), payload.begin(), payload.begin() + static_cast<long>(length));
    // Told last, with the size really written, since both can change how the next record is
    // framed.
    framer_.advance(type, *size);
    return true;
}

bool IncComposer::finish() {
    if (failed_) return false;
    if (!started_) {
        // An empty text has counted no line, but error positions start at 1.
        line_ = std::max<size_t>(line_, 1);
        return fail(1, "the text holds no header");
    }
    return true;
}

bool composeInc(std::string_view text, std::vector<uint8_t>& out, ComposeError& error) {
    IncComposer c;
    bool ok = true;
    while (ok && !text.empty()) {
        size_t nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        // A line feed at the very end leaves nothing behind it, so it does not count as one more
        // line.
        text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
        ok = c.addLine(line);
    }
    ok = ok && c.finish();
    if (!ok) error = c.error();
    // Filled on failure too, with what was composed before the error, so callers must go by the
    // result. `error` is written only on failure.
    out = std::move(c.bytes());
    return ok;
}

}  // namespace zeftran::inctext
