// Statement wrapping and CR LF output.
#include "apt/AptWriter.h"

#include <algorithm>
#include <cstring>

namespace zeftran {

namespace {

// Whether a short text holds a line feed, eight bytes at a time (a call of
// memchr costs more than the scan of a typical 40-byte statement).
bool holdsLineFeed(const char* p, size_t n) {
    constexpr uint64_t kOnes = 0x0101010101010101ull;
    constexpr uint64_t kHighs = 0x8080808080808080ull;
    auto hasLineFeed = [](const char* at) {
        uint64_t w;
        std::memcpy(&w, at, 8);
        const uint64_t x = w ^ (kOnes * '\n');
        return ((x - kOnes) & ~x & kHighs) != 0;
    };
    if (n < 8) {
        for (size_t i = 0; i < n; ++i)
            if (p[i] == '\n') return true;
        return false;
    }
    for (size_t i = 0; i + 8 < n; i += 8)
        if (hasLineFeed(p + i)) return true;
    return hasLineFeed(p + n - 8);  // the last eight bytes, overlapping the loop's
}
}  // namespace

AptWriter::AptWriter(OutputSink& sink) : sink_(sink), buffer_(kFlushAt + 4096) {}

AptWriter::~AptWriter() = default;

void AptWriter::flush() {
    if (statementStart_ == 0) return;
    sink_.writeFront(buffer_, statementStart_);
    statementStart_ = 0;
}

// Copies text to the buffer with each line feed as CR LF.
void AptWriter::put(std::string_view text) {
    const char* p = text.data();
    const char* end = p + text.size();
    while (p < end) {
        const void* lf = std::memchr(p, '\n', static_cast<size_t>(end - p));
        if (!lf) {
            buffer_.append(p, static_cast<size_t>(end - p));
            break;
        }
        const char* q = static_cast<const char*>(lf);
        buffer_.append(p, static_cast<size_t>(q - p));
        buffer_ += "\r\n";
        p = q + 1;
    }
}

void AptWriter::writeRaw(std::string_view text) {
    if (pendingSize() == 0) {
        put(text);
        statementStart_ = buffer_.size();
    } else {
        scratch_.assign(buffer_.view(statementStart_));
        buffer_.truncate(statementStart_);
        put(text);
        statementStart_ = buffer_.size();
        buffer_ += scratch_;
    }
    if (statementStart_ >= kFlushAt) flush();
}

// Moves [from, end) so that it ends just before `to`, each line feed as
// CR LF; returns where it now starts. The text only grows, so copying from
// the back never overwrites what is still to be moved.
char* AptWriter::moveBack(const char* from, const char* end, char* to, bool lineFeeds) {
    if (lineFeeds) {
        while (const void* lf = memrchr(from, '\n', static_cast<size_t>(end - from))) {
            const char* q = static_cast<const char*>(lf);
            to -= end - (q + 1);
            std::memmove(to, q + 1, static_cast<size_t>(end - (q + 1)));
            to -= 2;
            std::memcpy(to, "\r\n", 2);
            end = q;
        }
    }
    to -= end - from;
    std::memmove(to, from, static_cast<size_t>(end - from));
    return to;
}

// Rewrites the pending statement in place as lines of at most 72 characters,
// each continued one ending in "$", with CR LF line ends.
void AptWriter::wrapPending(bool lineFeeds) {
    const size_t length = pendingSize();
    const char* const start = buffer_.data() + statementStart_;
    cuts_.clear();  // where each continued line ends
    for (size_t at = 0; length - at > kLineLimit;) {
        // Cut after the last comma among the first 71 characters, if any.
        const void* comma = memrchr(start + at, ',', kLineLimit - 1);
        at = comma ? static_cast<size_t>(static_cast<const char*>(comma) - start) + 1
                   : at + kLineLimit - 1;
        cuts_.push_back(at);
    }
    const size_t feeds = lineFeeds ? static_cast<size_t>(std::count(start, start + length, '\n')) : 0;
    const size_t growth = 3 * cuts_.size() + feeds + 2;
    char* const text = buffer_.room(growth) - length;  // the room may move the text
    char* to = text + length + growth;
    buffer_.commit(to);
    size_t lineEnd = length;
    for (size_t i = cuts_.size() + 1; i-- > 0;) {
        const size_t lineStart = i == 0 ? 0 : cuts_[i - 1];
        const bool continued = i < cuts_.size();
        if (continued) {
            to -= 3;
            std::memcpy(to, "$\r\n", 3);
        } else {
            to -= 2;
            std::memcpy(to, "\r\n", 2);
        }
        to = moveBack(text + lineStart, text + lineEnd, to, lineFeeds);
        lineEnd = lineStart;
    }
}

void AptWriter::writeStatement() {
    const size_t length = pendingSize();
    const bool lineFeeds = holdsLineFeed(buffer_.data() + statementStart_, length);
    finishStatement(length > kLineLimit || lineFeeds, lineFeeds);
}

}  // namespace zeftran
