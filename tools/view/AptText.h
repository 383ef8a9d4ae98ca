// The APT text of the loaded file, kept compressed in blocks of whole lines
// so that a file of hundreds of megabytes stays small in memory; lines are
// read back by number for the text pane.
#pragma once

#include <cstddef>
#include <future>
#include <string>
#include <string_view>
#include <vector>

#include <QByteArray>

namespace zeftran::view {

class AptText {
public:
    static constexpr size_t kBlock = 4u << 20;

    AptText() = default;
    AptText(const AptText&) = delete;
    AptText& operator=(const AptText&) = delete;
    ~AptText();

    // Appends bytes as they arrive; whole blocks are compressed on worker
    // threads.
    void append(std::string_view bytes);
    // After the last bytes: compresses the rest and waits for the workers.
    void finish();

    // Physical lines (a last line without a line end counts).
    size_t lineCount() const { return lines_; }
    uint64_t size() const { return size_; }
    // Bytes held once finished.
    uint64_t compressedSize() const;
    // Up to `count` lines from line `first` (from 1), without their line ends.
    std::vector<std::string> lines(size_t first, size_t count) const;

private:
    struct Block {
        size_t firstLine = 1;
        size_t lineCount = 0;
        std::future<QByteArray> pending;
        QByteArray data;
    };
    void seal(std::string text, size_t lines);
    const std::string& blockText(size_t index) const;

    std::vector<Block> blocks_;
    std::string open_;
    size_t openLines_ = 0;  // line ends in open_
    size_t lines_ = 0;
    uint64_t size_ = 0;
    bool endsWithNewline_ = true;

    mutable size_t cachedBlock_ = static_cast<size_t>(-1);
    mutable std::string cachedText_;
};

}  // namespace zeftran::view
