// Console progress and messages.
#include "app/Console.h"

#include <unistd.h>

#include "apt/NumberFormat.h"
#include "resources/StringTable.h"

namespace zeftran {

// high must be greater than low, or the division fails; positionChanged checks this first. The
// division drops the fraction, so 100% appears only once position reaches high.
std::string percentText(int64_t position, int64_t low, int64_t high) {
    std::string s;
    appendInt(s, (position - low) * 100 / (high - low));
    s += '%';
    return s;
}

ConsoleProgress::ConsoleProgress(std::FILE* out, bool force)
    : out_(out), enabled_(force || ::isatty(::fileno(out)) != 0) {}

bool ConsoleProgress::Open() { return true; }

void ConsoleProgress::SetRange(int64_t low, int64_t high) {
    low_ = low;
    high_ = high;
    // Starting at low makes the first position in the new range count as a change.
    nextChange_ = low;
    setQuietSpan(0, 0);
}

void ConsoleProgress::positionChanged(int64_t position) {
    // Between percentage steps nothing is formatted, and the record loop
    // does not call.
    if (!enabled_ || high_ <= low_) {
        setQuietSpan(INT64_MIN, INT64_MAX);  // until the next range
        return;
    }
    if (position >= low_ && position < nextChange_) return;
    const int64_t span = high_ - low_;
    const int64_t percent = (position - low_) * 100 / span;
    // The next step starts at the smallest position with a higher percentage, hence the rounding
    // up. For the range 0 to 250, position 7 gives 2 and nextChange_ = (3 * 250 + 99) / 100 = 8,
    // where 800 / 250 is 3.
    nextChange_ = position >= low_ ? low_ + ((percent + 1) * span + 99) / 100 : low_;
    setQuietSpan(low_, nextChange_);
    std::string text = percentText(position, low_, high_);
    if (text == shown_) return;
    shown_ = std::move(text);
    std::fprintf(out_, "\r%s", shown_.c_str());
    std::fflush(out_);
    lineOpen_ = true;
}

void ConsoleProgress::breakLine() {
    // lineOpen_ is set only after a percentage was printed, so repeated calls add no empty lines.
    if (!lineOpen_) return;
    std::fputc('\n', out_);
    lineOpen_ = false;
}

void ConsoleProgress::Close() { breakLine(); }

void ConsoleMessages::showMessage(int stringId, std::string_view file, std::string_view detail) {
    if (progress_) progress_->breakLine();
    const std::string text = fileMessage(stringId, file);
    std::fprintf(out_, "zeftran: %s\n", text.c_str());
    if (!detail.empty())
        std::fprintf(out_, "zeftran: %.*s\n", static_cast<int>(detail.size()), detail.data());
    std::fflush(out_);
}

}  // namespace zeftran
