// The APT text of the loaded file, kept compressed (zstd) in blocks of whole
// lines; beyond a memory budget the blocks go to a nameless temporary file,
// so a file of hundreds of megabytes stays small in memory. Lines are read
// back by number for the text pane.
#pragma once

#include <cstddef>
#include <cstdint>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace zeftran::view {

// The line feeds in `bytes`, counted in runs the compiler turns into vector
// compares.
size_t countLineEnds(std::string_view bytes);

class Compressors;

class AptText {
public:
    static constexpr size_t kBlock = 4u << 20;
    static constexpr uint64_t kMemoryBudget = 96u << 20;  // compressed bytes held in memory

    explicit AptText(uint64_t memoryBudget = kMemoryBudget);
    AptText(const AptText&) = delete;
    AptText& operator=(const AptText&) = delete;
    ~AptText();

    // Appends bytes as they arrive; whole blocks are compressed on worker
    // threads. `lineEnds`, when the caller has counted them, is the number of
    // line feeds in `bytes`.
    void append(std::string_view bytes);
    void append(std::string_view bytes, size_t lineEnds);
    // After the last bytes: compresses the rest and waits for the workers.
    void finish();

    // Physical lines (a last line without a line end counts).
    size_t lineCount() const { return lines_; }
    uint64_t size() const { return size_; }
    // Compressed bytes once finished: held in memory, and in the file.
    uint64_t compressedSize() const { return held_ + spilled_; }
    uint64_t spilledSize() const { return spilled_; }
    // Up to `count` lines from line `first` (from 1), without their line ends.
    std::vector<std::string> lines(size_t first, size_t count) const;

private:
    struct Block {
        size_t firstLine = 1;
        size_t lineCount = 0;
        std::future<std::string> pending;
        std::string data;
        size_t rawSize = 0;
        bool inFile = false;
        uint64_t fileOffset = 0;
        size_t fileSize = 0;
    };
    void seal(std::string text, size_t lines);
    void settle(Block& b);  // takes the compressed block, spilling it beyond the budget
    bool spill(Block& b);
    const std::string& blockText(size_t index) const;
    std::string takeBuffer();  // an empty block buffer, reused where one is spare

    // Buffers of compressed blocks, for the next blocks: fresh ones are
    // mapped pages, faulted in one by one.
    std::mutex spareMutex_;
    std::vector<std::string> spare_;
    std::unique_ptr<Compressors> compressors_;  // while blocks are sealed

    std::vector<Block> blocks_;
    std::string open_;
    size_t openLines_ = 0;  // line ends in open_
    size_t lines_ = 0;
    uint64_t size_ = 0;
    bool endsWithNewline_ = true;
    uint64_t budget_;
    uint64_t held_ = 0, spilled_ = 0;
    int fd_ = -1;  // the temporary file, once needed
    bool noFile_ = false;

    mutable size_t cachedBlock_ = static_cast<size_t>(-1);
    mutable std::string cachedText_;
};

}  // namespace zeftran::view
