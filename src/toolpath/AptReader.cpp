// Physical lines to statements: the "$" join, comments, major word and fields.
#include "toolpath/AptReader.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <system_error>
#include <unistd.h>

#include "resources/ToolTexts.h"

namespace zeftran::apt {

namespace {

// Turns bytes from a file or from memory into APT statements. StatementReader::next takes physical
// lines from nextLine, joins them while `continues` finds a "$" mark, and hands the text to
// splitStatement, which cuts it into major word, fields and comment. The results are views into
// the read buffer, the caller's text or joined_, so with a byte source the next read can
// invalidate them. The first error is kept and ends all further reading.
constexpr size_t kBlock = 1u << 20;

bool isBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view trim(std::string_view s) {
    while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
    return s;
}

// Words whose text after the "/" is free text, not fields.
bool isTextWord(std::string_view w) {
    return equalsWord(w, "PPRINT") || equalsWord(w, "PARTNO") || equalsWord(w, "INSERT") ||
           equalsWord(w, "REMARK");
}

// A line ends its statement unless its last character is "$". In comments
// and text statements a "$" may be part of the text, so there it continues
// the statement only where the writer's wrapping puts it: after a comma, or
// as the 72nd character of a line cut inside a word.
bool continues(std::string_view line, bool text) {
    // The untrimmed line is tested, so a blank after the "$" means no continuation. GOTO/1,2,$
    // goes on, while the text line PPRINT/COST 5$ ends there, having neither a comma before the
    // mark nor 72 characters.
    if (line.empty() || line.back() != '$') return false;
    if (!text) return true;
    return line.size() == 72 || (line.size() >= 2 && line[line.size() - 2] == ',');
}

// Whether a statement's first line opens a comment or a text statement.
bool opensText(std::string_view line) {
    std::string_view t = trim(line);
    if (t.substr(0, 2) == "$$") return true;
    // Stopping at a blank as well as at "/" recognises both PPRINT/TEXT and PARTNO NAME. With
    // neither present, the whole line is the word.
    size_t end = t.find_first_of("/ \t");
    return isTextWord(trim(t.substr(0, end)));
}

}  // namespace

// --- sources ---------------------------------------------------------------

std::unique_ptr<FileSource> FileSource::open(const std::string& path, std::string& error) {
    // O_CLOEXEC keeps the descriptor from passing to programs started through exec.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = tools::fill(tools::Text::CannotOpen, {path, std::strerror(errno)});
        return nullptr;
    }
    // The constructor is private, so std::make_unique could not call it.
    return std::unique_ptr<FileSource>(new FileSource(fd, path));
}

FileSource::~FileSource() {
    if (fd_ >= 0) ::close(fd_);
}

// A read interrupted by a signal is retried, and other failures throw. Fewer bytes than asked for
// is a normal result; 0 means the end.
size_t FileSource::read(char* buffer, size_t n) {
    for (;;) {
        ssize_t got = ::read(fd_, buffer, n);
        if (got >= 0) return static_cast<size_t>(got);
        if (errno != EINTR)
            throw std::runtime_error(tools::fill(tools::Text::CannotRead, {path_, std::strerror(errno)}));
    }
}

size_t MemorySource::read(char* buffer, size_t n) {
    size_t k = std::min(n, text_.size() - pos_);
    std::memcpy(buffer, text_.data() + pos_, k);
    pos_ += k;
    return k;
}

// --- words and numbers -----------------------------------------------------

bool parseNumber(std::string_view text, double& value) {
    const char* first = text.data();
    const char* last = first + text.size();
    // std::from_chars accepts no leading plus sign, so it is skipped here: "+1.5E2" gives 150.
    if (first != last && *first == '+') ++first;
    if (first == last) return false;
    double v = 0.0;
    auto [ptr, ec] = std::from_chars(first, last, v, std::chars_format::general);
    // Trailing characters, as in "12A", or a value out of range, as in "1e999", make the text no
    // number; `value` is then left untouched.
    if (ec != std::errc() || ptr != last) return false;
    value = v;
    return true;
}

bool Statement::isTextStatement() const { return !isComment && isTextWord(major); }

// --- reader ----------------------------------------------------------------

StatementReader::StatementReader(ByteSource& source) : source_(&source) {
    buffer_.resize(kBlock);
    base_ = buffer_.data();
}

// With eof_ set from the start, nextLine never gets as far as the buffer or the null source_. The
// "" stands in for empty text so that base_ is a valid pointer.
StatementReader::StatementReader(std::string_view text)
    : base_(text.empty() ? "" : text.data()), end_(text.size()), eof_(true), bytesRead_(text.size()) {}

// Keeps only the first error, and returns false so that callers can return its result directly.
bool StatementReader::fail(size_t line, std::string message) {
    if (!failed_) {
        failed_ = true;
        error_.line = line;
        error_.message = std::move(message);
    }
    return false;
}

bool StatementReader::nextLine(std::string_view& line) {
    if (failed_) return false;
    for (;;) {
        const char* base = base_;
        const void* lf = std::memchr(base + begin_, '\n', end_ - begin_);
        // At the end of the input, remaining bytes without a line feed still form a line; "A\n"
        // gives one line, not an extra empty one.
        if (lf || (eof_ && begin_ < end_)) {
            size_t stop = lf ? static_cast<size_t>(static_cast<const char*>(lf) - base) : end_;
            size_t len = stop - begin_;
            if (len > 0 && base[begin_ + len - 1] == '\r') --len;
            line = std::string_view(base + begin_, len);
            begin_ = lf ? stop + 1 : end_;
            ++line_;
            if (len > kMaxStatement)
                return fail(line_, tools::fill(tools::Text::LineTooLong, {std::to_string(kMaxStatement)}));
            if (line_ == 1 && line.substr(0, 3) == "\xEF\xBB\xBF") line.remove_prefix(3);
            if (std::memchr(line.data(), '\0', line.size()))
                return fail(line_, std::string(tools::text(tools::Text::NulByte)));
            return true;
        }
        if (eof_) return false;
        // No complete line in the buffer: keep the partial line and read more.
        if (begin_ > 0) {
            // Source and target may overlap, hence memmove. Views handed out earlier lose their
            // text here.
            std::memmove(buffer_.data(), base + begin_, end_ - begin_);
            end_ -= begin_;
            begin_ = 0;
        }
        // A full buffer holds no line feed. At 1048576 bytes the limit is reached but not
        // exceeded, so the buffer doubles; if 2097152 bytes also fill up without a line end, the
        // line is refused.
        if (end_ == buffer_.size()) {
            if (end_ > kMaxStatement)
                return fail(line_ + 1, tools::fill(tools::Text::LineTooLong, {std::to_string(kMaxStatement)}));
            buffer_.resize(buffer_.size() * 2);
            // Resizing may move the storage, so base_ has to be set again.
            base_ = buffer_.data();
        }
        size_t got;
        try {
            got = source_->read(buffer_.data() + end_, buffer_.size() - end_);
        } catch (const std::exception& e) {
            // The line being read is not counted yet, hence line_ + 1.
            return fail(line_ + 1, e.what());
        }
        bytesRead_ += got;
        end_ += got;
        // The loop runs once more after this, to deliver an unterminated last line.
        if (got == 0) eof_ = true;
    }
}

bool StatementReader::next(Statement& s) {
    std::string_view line;
    do {
        if (!nextLine(line)) return false;
    } while (trim(line).empty());

    s.line = line_;
    // Decided once from the first line and applied to all its continuation lines, which cannot
    // show by themselves what they belong to.
    const bool text = opensText(line);
    if (!continues(line, text)) {
        s.text = line;
    } else {
        // The first line is copied, without its "$", because reading the next one may move the
        // buffer under the view.
        joined_.assign(line.data(), line.size() - 1);
        for (;;) {
            if (!nextLine(line)) {
                if (failed_) return false;
                return fail(s.line, std::string(tools::text(tools::Text::ContinuationEndsFile)));
            }
            bool more = continues(line, text);
            // Pieces are joined with nothing between them: "GOTO/1,$" and "2,3" become GOTO/1,2,3.
            // A blank line here is not skipped; it ends the statement.
            joined_.append(line.data(), line.size() - (more ? 1 : 0));
            if (joined_.size() > kMaxStatement)
                return fail(s.line, tools::fill(tools::Text::StatementTooLong, {std::to_string(kMaxStatement)}));
            if (!more) break;
        }
        s.text = joined_;
    }
    s.lastLine = line_;
    splitStatement(s);
    return true;
}

void StatementReader::splitStatement(Statement& s) {
    s.isComment = false;
    s.hasSlash = false;
    s.major = {};
    s.minor = {};
    s.comment = {};
    s.fields.clear();

    std::string_view t = trim(s.text);
    if (t.substr(0, 2) == "$$") {
        s.isComment = true;
        s.comment = t.substr(2);
        return;
    }
    size_t slash = t.find('/');
    size_t mark = t.find("$$");
    std::string_view body;
    // A slash behind "$$" belongs to the comment: "FINI $$ a/b" has the major word FINI and no
    // slash.
    if (slash != std::string_view::npos && (mark == std::string_view::npos || slash < mark)) {
        s.hasSlash = true;
        s.major = trim(t.substr(0, slash));
        s.minor = t.substr(slash + 1);
        // Returns before the search for "$$", which in a text statement is part of the text.
        if (isTextWord(s.major)) return;
        body = s.minor;
        size_t m = body.find("$$");
        if (m != std::string_view::npos) {
            s.comment = body.substr(m + 2);
            body = body.substr(0, m);
        }
    } else {
        std::string_view head = t;
        if (mark != std::string_view::npos) {
            s.comment = t.substr(mark + 2);
            head = t.substr(0, mark);
        }
        head = trim(head);
        // "PARTNO name": a text statement written without the "/".
        size_t blank = head.find_first_of(" \t");
        if (blank != std::string_view::npos && isTextWord(head.substr(0, blank))) {
            s.major = head.substr(0, blank);
            // Taken from t and not from head, so text behind a "$$" stays in; the comment cut off
            // above is therefore cleared.
            s.minor = trim(t.substr(blank));
            s.comment = {};
            return;
        }
        s.major = head;
        return;
    }

    body = trim(body);
    // "FINI/" has a slash but no fields, whereas "1,,2" gives three, the middle one empty and not
    // a number.
    if (body.empty()) return;
    size_t start = 0;
    for (;;) {
        size_t comma = body.find(',', start);
        std::string_view piece =
            body.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
        Field f;
        f.text = trim(piece);
        f.isNumber = parseNumber(f.text, f.number);
        s.fields.push_back(f);
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
}

}  // namespace zeftran::apt
