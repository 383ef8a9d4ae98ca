// Statement wrapping and CR LF output.
#include "apt/AptWriter.h"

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
    sink_.write(buffer_.data(), statementStart_);
    buffer_.dropFront(statementStart_);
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

void AptWriter::putLine(const char* data, size_t size, bool continued) {
    put(std::string_view(data, size));
    if (continued)
        buffer_.append("$\r\n", 3);
    else
        buffer_.append("\r\n", 2);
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

// Takes the pending statement out of the buffer and writes it back as lines
// of at most 72 characters, each continued one ending in "$".
void AptWriter::wrapPending() {
    scratch_.assign(buffer_.view(statementStart_));
    buffer_.truncate(statementStart_);
    const char* p = scratch_.data();
    size_t left = scratch_.size();
    while (left > kLineLimit) {
        size_t cut = kLineLimit - 1;  // 71
        // Cut after the last comma among the first 71 characters, if any.
        for (size_t i = cut; i-- > 0;) {
            if (p[i] == ',') {
                cut = i + 1;
                break;
            }
        }
        putLine(p, cut, true);
        p += cut;
        left -= cut;
    }
    putLine(p, left, false);
}

void AptWriter::writeStatement() {
    const size_t length = pendingSize();
    finishStatement(length > kLineLimit ||
                    holdsLineFeed(buffer_.data() + statementStart_, length));
}

}  // namespace zeftran
