// Composes an INC file from its text form (the form the dump writes), line by
// line; errors name the line and column.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "inctext/IncFraming.h"

namespace zeftran::inctext {

struct ComposeError {
    size_t line = 0;
    size_t column = 0;  // 1-based, in bytes
    std::string message;
};

class IncComposer {
public:
    // Takes the next line (without its line break; a trailing CR is dropped).
    // False on an error, which error() then describes; later lines are refused.
    bool addLine(std::string_view line);
    // Checks that the text held a header or a tail.
    bool finish();

    // The bytes composed so far; the caller may move them out and clear them.
    std::vector<uint8_t>& bytes() { return bytes_; }
    const ComposeError& error() const { return error_; }

private:
    struct Item;
    bool statement(std::vector<Item>& items);
    bool header(const std::vector<Item>& items);
    bool record(int type, const std::vector<Item>& items);
    bool tail(const std::vector<Item>& items);
    bool fail(size_t column, std::string message);

    std::vector<uint8_t> bytes_;
    ComposeError error_;
    IncFramer framer_;
    size_t line_ = 0;
    bool failed_ = false;
    bool started_ = false;  // a header or tail has been read
    bool ended_ = false;    // a tail has been read
};

// The whole text at once.
bool composeInc(std::string_view text, std::vector<uint8_t>& out, ComposeError& error);

}  // namespace zeftran::inctext
