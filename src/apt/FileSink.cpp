// The APT file on disk, replaced whole through the one replace-whole helper;
// the writes run on a thread of their own.
#include "apt/AptWriter.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace zeftran {

// Writes the blocks queued to it, in order, on its own thread, started with
// the first block. The thread leaves the hang-up, interrupt and termination
// signals to the others, so that their handlers run where they always did;
// the file-size signal is raised on the thread whose write passes the limit,
// and its handler may run there, because the temporary file stays
// registered as long as the thread lives. After a failed write nothing more
// is written, and the failure is thrown to the caller from then on.
class FileSink::Writer {
public:
    explicit Writer(files::ReplaceFile& file) : file_(file) {}
    // Ends the thread after the write in progress; what waits is dropped.
    ~Writer() {
        {
            std::lock_guard lock(mutex_);
            queued_.clear();
            ending_ = true;
        }
        changed_.notify_all();
        if (thread_.joinable()) thread_.join();
    }

    // A block to fill, with at least `capacity` bytes of room, once one is
    // free.
    std::unique_ptr<TextBuffer> take(size_t capacity) {
        if (!thread_.joinable() && !direct_) {
            files::InterruptsHeld held(SIGXFSZ);
            try {
                thread_ = std::thread([this] { run(); });
            } catch (const std::system_error&) {
                direct_ = true;  // no thread to be had: the caller writes
            }
        }
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return failure_ || !free_.empty() || made_ < kBlocks; });
        if (failure_) throw OutputError("write failed", failure_);
        if (free_.empty()) {
            ++made_;
            return std::make_unique<TextBuffer>(capacity);
        }
        std::unique_ptr<TextBuffer> block = std::move(free_.back());
        free_.pop_back();
        block->truncate(0);
        return block;
    }
    // Queues a block taken and filled.
    void queue(std::unique_ptr<TextBuffer> block) {
        if (direct_) {
            failure_ = file_.write(block->data(), block->size());
            free_.push_back(std::move(block));
            if (failure_) throw OutputError("write failed", failure_);
            return;
        }
        {
            std::lock_guard lock(mutex_);
            queued_.push_back(std::move(block));
        }
        changed_.notify_all();
    }
    // Waits until everything queued is written and ends the thread.
    void finish() {
        {
            std::lock_guard lock(mutex_);
            ending_ = true;
        }
        changed_.notify_all();
        if (thread_.joinable()) thread_.join();
        if (failure_) throw OutputError("write failed", failure_);
    }

private:
    // The output, one block to fill while one is written and one waits.
    static constexpr size_t kBlocks = 3;

    void run() {
        std::unique_lock lock(mutex_);
        for (;;) {
            changed_.wait(lock, [&] { return ending_ || !queued_.empty(); });
            if (queued_.empty()) return;
            std::unique_ptr<TextBuffer> block = std::move(queued_.front());
            queued_.pop_front();
            lock.unlock();
            const std::error_code failure = file_.write(block->data(), block->size());
            lock.lock();
            free_.push_back(std::move(block));
            if (failure) {
                failure_ = failure;
                queued_.clear();
            }
            changed_.notify_all();
            if (failure_) return;
        }
    }

    files::ReplaceFile& file_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::unique_ptr<TextBuffer>> queued_;  // to be written, first first
    std::vector<std::unique_ptr<TextBuffer>> free_;
    size_t made_ = 0;              // blocks made so far
    bool ending_ = false;          // no more blocks come
    bool direct_ = false;          // written by the caller, without a thread
    std::error_code failure_;      // of the write that failed
    std::thread thread_;
};

FileSink::FileSink(std::unique_ptr<files::ReplaceFile> file)
    : file_(std::move(file)), writer_(std::make_unique<Writer>(*file_)) {}

std::unique_ptr<FileSink> FileSink::open(const std::string& path, files::InPlace inPlace,
                                         files::FileError& error) {
    std::unique_ptr<files::ReplaceFile> file = files::ReplaceFile::open(path, inPlace, error);
    if (!file) return nullptr;
    return std::unique_ptr<FileSink>(new FileSink(std::move(file)));
}

FileSink::~FileSink() {
    writer_.reset();  // before the file it writes to
}

void FileSink::write(const char* data, size_t size) {
    std::unique_ptr<TextBuffer> block = writer_->take(size);
    block->append(data, size);
    writer_->queue(std::move(block));
}

// The block goes to the writing thread as it is; the caller goes on in a
// free one, which receives what followed the bytes to write.
void FileSink::writeFront(TextBuffer& block, size_t size) {
    std::unique_ptr<TextBuffer> next = writer_->take(block.capacity());
    next->append(block.data() + size, block.size() - size);
    block.truncate(size);
    block.swap(*next);
    writer_->queue(std::move(next));
}

void FileSink::close() {
    if (closed_) return;
    closed_ = true;
    try {
        writer_->finish();
    } catch (const OutputError&) {
        file_->discard();
        throw;
    }
    if (std::error_code failed = file_->commit()) throw OutputError("close failed", failed);
}

}  // namespace zeftran
