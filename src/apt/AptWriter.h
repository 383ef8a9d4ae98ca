// The one way out for APT text: statements are built in the pending statement,
// wrapped at 72 columns with the "$" continuation mark, and reach the output
// with every line feed as CR LF. Output is buffered and handed to a sink in
// large blocks.
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "apt/NumberFormat.h"
#include "apt/TextBuffer.h"
#include "files/ReplaceFile.h"

namespace zeftran {

// A write of the APT file that the system refused (disk full, I/O error).
class OutputError : public std::runtime_error {
public:
    OutputError(const std::string& what, std::error_code ec)
        : std::runtime_error(what), code(ec) {}
    std::error_code code;
};

class OutputSink {
public:
    virtual ~OutputSink() = default;
    // Writes all bytes or throws OutputError.
    virtual void write(const char* data, size_t size) = 0;
    // Writes the first `size` bytes of `block` and leaves in it only what
    // followed them. A sink that writes later may keep the block and put
    // another of the same capacity in its place.
    virtual void writeFront(TextBuffer& block, size_t size) {
        write(block.data(), size);
        block.dropFront(size);
    }
};

// The APT file, opened for writing through files::ReplaceFile: a regular
// file, or a path where nothing exists yet, is replaced whole (the output
// goes to ".NAME.zeftran-XXXXXX" beside it, which `close` renames over it);
// anything else (a FIFO, a terminal, /dev/null) is written directly.
//
// The system calls that write run on a thread of the sink's own, so that the
// caller fills its next block meanwhile; a few blocks wait at most. A write
// that fails there is thrown, as OutputError, by the next write or by `close`.
class FileSink : public OutputSink {
public:
    static std::unique_ptr<FileSink> open(const std::string& path, files::InPlace inPlace,
                                          files::FileError& error);
    // Without `close`, a temporary file is removed and the old file stays.
    ~FileSink() override;
    void write(const char* data, size_t size) override;
    void writeFront(TextBuffer& block, size_t size) override;
    // Writes what is still waiting, closes the file and, when it replaces
    // one, puts it in place; a failure is a failed write and leaves the old
    // file as it was.
    void close();
    // The temporary file being written, or empty when written directly.
    const std::string& temporaryPath() const { return file_->temporaryPath(); }

private:
    class Writer;
    explicit FileSink(std::unique_ptr<files::ReplaceFile> file);
    std::unique_ptr<files::ReplaceFile> file_;
    std::unique_ptr<Writer> writer_;
    bool closed_ = false;
};

// Collects the output in memory.
class StringSink : public OutputSink {
public:
    void write(const char* data, size_t size) override { text.append(data, size); }
    std::string text;
};

class AptWriter {
public:
    static constexpr size_t kLineLimit = 72;

    explicit AptWriter(OutputSink& sink);
    ~AptWriter();  // does not flush: a run flushes explicitly

    // Pending statement. It is built in place at the end of the output
    // buffer, so a statement that needs no wrapping is never copied.
    void appendText(std::string_view text) { buffer_ += text; }
    void writeStatement();
    // The same for a statement that cannot hold a line feed (fixed words and
    // numbers): only its length decides whether it is wrapped.
    void writeStatementWithoutBreaks() { finishStatement(pendingSize() > kLineLimit, false); }
    void emitStatement(std::string_view text) {
        buffer_ += text;
        writeStatement();
    }
    // The same for a statement of fixed words, which hold no line feed.
    void emitFixed(std::string_view text) {
        buffer_ += text;
        writeStatementWithoutBreaks();
    }
    // Text to the file unchanged: no wrapping, no line break added; the
    // pending statement stays pending.
    void writeRaw(std::string_view text);

    // Direct access for statement builders that append text and numbers in
    // place. Only appending is allowed: what precedes the pending statement
    // is output not yet handed to the sink.
    TextBuffer& pending() { return buffer_; }
    size_t pendingSize() const { return buffer_.size() - statementStart_; }

    // Hands everything written so far to the sink.
    void flush();

private:
    // Ends the pending statement: wrapped (with its line feeds as CR LF), or
    // as it is with CR LF.
    void finishStatement(bool wrap, bool lineFeeds) {
        if (wrap) [[unlikely]]
            wrapPending(lineFeeds);
        else
            buffer_.append("\r\n", 2);
        statementStart_ = buffer_.size();
        if (statementStart_ >= kFlushAt) [[unlikely]] flush();
    }
    static constexpr size_t kFlushAt = 1 << 20;

    void put(std::string_view text);
    static char* moveBack(const char* from, const char* end, char* to, bool lineFeeds);
    void wrapPending(bool lineFeeds);

    OutputSink& sink_;
    TextBuffer buffer_;         // written output, then the pending statement
    size_t statementStart_ = 0;  // where the pending statement begins in buffer_
    std::string scratch_;
    std::vector<size_t> cuts_;
};

// Appends a statement line and a line break to the deferred output.
inline void deferStatement(std::string& deferredOutput, std::string_view text) {
    deferredOutput += text;
    deferredOutput += '\n';
}

}  // namespace zeftran
