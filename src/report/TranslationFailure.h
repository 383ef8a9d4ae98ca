// The English text of a translation that stopped: zeftran's own messages are
// Finnish, and the tools that translate in memory speak English.
#pragma once

#include <string>
#include <string_view>

namespace zeftran::report {

// "the INC file is malformed (message 104): record type 82 (...) at offset
// 1234: the record is cut off: 3 of 20 bytes" for zeftran's message `id` and
// its detail line as the translator writes it.
std::string translationFailure(int id, std::string_view detail);
// The detail line of message 104 in English.
std::string englishRecordDetail(std::string_view detail);

}  // namespace zeftran::report
