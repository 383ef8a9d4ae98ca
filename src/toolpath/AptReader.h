// Reads an APT cutter-location file statement by statement: physical lines
// joined at "$" continuation marks, "$$" comments, the major word before "/"
// and the comma-separated fields as numbers or words.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zeftran::apt {

// Where the bytes of an APT file come from.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    // Up to n bytes into buffer; 0 at the end. Throws std::runtime_error on a
    // failed read.
    virtual size_t read(char* buffer, size_t n) = 0;
};

// An open file, read in large blocks.
class FileSource : public ByteSource {
public:
    // Null and a message naming the path and the reason when it cannot be opened.
    static std::unique_ptr<FileSource> open(const std::string& path, std::string& error);
    ~FileSource() override;
    size_t read(char* buffer, size_t n) override;

private:
    FileSource(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
    int fd_;
    std::string path_;
};

// Text in memory, which must outlive the source.
class MemorySource : public ByteSource {
public:
    explicit MemorySource(std::string_view text) : text_(text) {}
    size_t read(char* buffer, size_t n) override;

private:
    std::string_view text_;
    size_t pos_ = 0;
};

// One comma-separated field after the "/".
struct Field {
    std::string_view text;  // without surrounding blanks
    double number = 0.0;
    bool isNumber = false;  // the whole text is a decimal number (or inf, nan)
};

// One statement, valid until the next read.
struct Statement {
    size_t line = 0;       // first physical line, from 1
    size_t lastLine = 0;   // last physical line of the statement
    std::string_view text;     // joined: continuation marks and line ends removed
    bool isComment = false;    // a "$$" line: text is the whole line
    std::string_view major;    // word before "/" (or the whole text without "/")
    bool hasSlash = false;
    // Everything after the "/" as written. For the text statements (PPRINT,
    // PARTNO, INSERT, REMARK) it is their text and there are no fields.
    std::string_view minor;
    std::vector<Field> fields;
    std::string_view comment;  // an inline "$$" comment, without its "$$"

    bool majorIs(std::string_view word) const;  // ASCII case-insensitive
    bool isTextStatement() const;
};

// ASCII case-insensitive equality.
inline bool equalsWord(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    auto upper = [](char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; };
    for (size_t i = 0; i < a.size(); ++i)
        if (upper(a[i]) != upper(b[i])) return false;
    return true;
}
inline bool Statement::majorIs(std::string_view word) const { return equalsWord(major, word); }
// A field text as a number: decimal, optional sign, exponent; inf and nan.
bool parseNumber(std::string_view text, double& value);

// A statement that cannot be read: a NUL byte, a continuation mark with no line
// after it, a statement beyond the length limit, or a failed read.
struct ReadError {
    size_t line = 0;
    std::string message;
};

class StatementReader {
public:
    static constexpr size_t kMaxStatement = 1u << 20;

    explicit StatementReader(ByteSource& source);
    // Reads text in memory where it lies; the text must outlive the reader.
    explicit StatementReader(std::string_view text);

    // The next statement; false at the end of the input or on an error
    // (then error() is set). Blank lines are passed over.
    bool next(Statement& statement);
    const ReadError* error() const { return failed_ ? &error_ : nullptr; }
    size_t linesRead() const { return line_; }
    uint64_t bytesRead() const { return bytesRead_; }

private:
    bool nextLine(std::string_view& line);  // false at the end or on an error
    bool fail(size_t line, std::string message);
    void splitStatement(Statement& s);

    ByteSource* source_ = nullptr;  // null: the text in memory is all there is
    std::vector<char> buffer_;
    const char* base_ = nullptr;    // the bytes begin_..end_ index into
    size_t begin_ = 0, end_ = 0;
    bool eof_ = false;
    bool failed_ = false;
    ReadError error_;
    size_t line_ = 0;
    uint64_t bytesRead_ = 0;
    std::string joined_;
};

}  // namespace zeftran::apt
