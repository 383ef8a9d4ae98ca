// Compressed line blocks of the APT text.
#include "view/AptText.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <thread>

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <QDir>
#include <QFile>

#include <zstd.h>

namespace zeftran::view {

namespace {
// Counts blocks, not threads: six may stay unsettled after a seal, and a seventh makes seal() wait
// for the oldest, which bounds the raw text queued when input arrives faster than it compresses.
constexpr size_t kWorkersInFlight = 6;
// Threads that compress: three keep up with the translation by themselves; a
// fourth where the cores are many, so that the text does not wait for the
// oldest block while the other loading threads share the cores.
unsigned compressorCount() {
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    // Eight cores give 8 / 3 = 2, raised to 3; twelve or more give 4. An unknown core count is
    // reported as 0, taken as 1 above, and also ends at 3.
    return std::clamp(cores / 3, 3u, 4u);
}
// The fastest of zstd's standard levels: the text is compressed while it is
// translated, several times faster than zlib's fastest and smaller.
constexpr int kLevel = 1;
}  // namespace

// The threads that compress blocks, each with its own compression context
// and output buffer, kept from one block to the next.
class Compressors {
public:
    struct Scratch {
        ZSTD_CCtx* context = ZSTD_createCCtx();
        std::string out;
        ~Scratch() { ZSTD_freeCCtx(context); }
    };
    using Job = std::packaged_task<std::string(Scratch&)>;

    Compressors() {
        for (unsigned i = compressorCount(); i > 0; --i) threads_.emplace_back(&Compressors::run, this);
    }
    // Jobs already queued are still run: a worker leaves only when the queue is empty, so every
    // future handed out gets its result before the join returns.
    ~Compressors() {
        {
            // Setting the flag under the lock keeps a worker from testing it, missing the notify
            // and then sleeping for good.
            std::lock_guard lock(mutex_);
            done_ = true;
        }
        wake_.notify_all();
        for (std::thread& t : threads_) t.join();
    }
    std::future<std::string> submit(Job job) {
        // The future has to be taken before the job is moved into the queue.
        std::future<std::string> f = job.get_future();
        {
            std::lock_guard lock(mutex_);
            jobs_.push_back(std::move(job));
        }
        wake_.notify_one();
        return f;
    }

private:
    void run() {
        pthread_setname_np(pthread_self(), "view-compress");
        Scratch scratch;
        for (;;) {
            Job job;
            {
                std::unique_lock lock(mutex_);
                wake_.wait(lock, [&] { return done_ || !jobs_.empty(); });
                if (jobs_.empty()) return;
                job = std::move(jobs_.front());
                jobs_.pop_front();
            }
            // Runs without the lock, so the other workers can take jobs meanwhile. An exception in
            // the job is stored in its future and does not end the thread.
            job(scratch);
        }
    }

    // Guards jobs_ and done_.
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Job> jobs_;
    bool done_ = false;
    std::vector<std::thread> threads_;
};

// Works in runs of at most 255 bytes, each with an 8-bit counter that is added to the total: 600
// bytes go as 255, 255 and 90.
size_t countLineEnds(std::string_view bytes) {
    size_t total = 0;
    const char* p = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
        // A byte counter per lane cannot overflow within 255 bytes.
        const size_t n = std::min<size_t>(left, 255);
        uint8_t run = 0;
        for (size_t i = 0; i < n; ++i) run = static_cast<uint8_t>(run + (p[i] == '\n'));
        total += run;
        p += n;
        left -= n;
    }
    return total;
}

AptText::AptText(uint64_t memoryBudget) : budget_(memoryBudget) {}

// Jobs still running reach back into this object to return their buffers, so they are waited for
// first. Using wait() rather than get() keeps a failed job from throwing out of the destructor.
AptText::~AptText() {
    for (Block& b : blocks_)
        if (b.pending.valid()) b.pending.wait();
    if (fd_ >= 0) ::close(fd_);
}

// Moves a block's compressed bytes to the end of the temporary file, which is opened on first
// need. On false the block is unchanged and still holds its data.
bool AptText::spill(Block& b) {
    if (fd_ < 0 && !noFile_) {
        const QByteArray dir = QFile::encodeName(QDir::tempPath());
        fd_ = ::open(dir.constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
        if (fd_ < 0) {
            // Without nameless files: a named one, removed at once.
            std::string name = dir.toStdString() + "/zeftran-view-XXXXXX";
            fd_ = ::mkostemp(name.data(), O_CLOEXEC);
            if (fd_ >= 0) ::unlink(name.c_str());
        }
        // Once both ways of opening have failed, later blocks stay in memory without trying again.
        noFile_ = fd_ < 0;
    }
    if (fd_ < 0) return false;
    // spilled_ is both the end of the file and the count of bytes in it. It advances only after a
    // complete write, so the next spill overwrites whatever a failed one left.
    const uint64_t at = spilled_;
    for (size_t done = 0; done < b.data.size();) {
        const ssize_t n = ::pwrite(fd_, b.data.data() + done, b.data.size() - done,
                                   static_cast<off_t>(at + static_cast<uint64_t>(done)));
        if (n <= 0) return false;  // a full disk: the block stays in memory
        done += static_cast<size_t>(n);
    }
    b.inFile = true;
    b.fileOffset = at;
    b.fileSize = b.data.size();
    spilled_ += static_cast<uint64_t>(b.data.size());
    std::string().swap(b.data);  // assigning an empty string would keep the buffer
    return true;
}

// get() leaves the future invalid, which marks the block as settled, and rethrows a failure of the
// compressing job here, in append() or finish(). A block that does not fit the budget and cannot
// be spilled is held all the same, so held_ may exceed the budget.
void AptText::settle(Block& b) {
    b.data = b.pending.get();
    if (held_ + static_cast<uint64_t>(b.data.size()) > budget_ && spill(b)) return;
    held_ += static_cast<uint64_t>(b.data.size());
}

std::string AptText::takeBuffer() {
    std::lock_guard lock(spareMutex_);
    if (spare_.empty()) {
        std::string t;
        // The extra 1 MiB lets the append that carries a block past kBlock usually fit without
        // reallocating.
        t.reserve(kBlock + (1u << 20));
        return t;
    }
    std::string t = std::move(spare_.back());
    spare_.pop_back();
    return t;
}

// Numbers the block on from the one before it, so blocks must be sealed in file order. Compression
// finishes in any order, but results are collected through the futures, oldest first.
void AptText::seal(std::string text, size_t lines) {
    Block b;
    b.firstLine = blocks_.empty() ? 1 : blocks_.back().firstLine + blocks_.back().lineCount;
    b.lineCount = lines;
    b.rawSize = text.size();
    if (!compressors_) compressors_ = std::make_unique<Compressors>();
    b.pending = compressors_->submit(Compressors::Job([this, t = std::move(text)](Compressors::Scratch& s) mutable {
        // The scratch buffer only grows, so later blocks seldom resize it; the result is copied
        // out at its exact size.
        s.out.resize(std::max(s.out.size(), ZSTD_compressBound(t.size())));
        const size_t n = ZSTD_compressCCtx(s.context, s.out.data(), s.out.size(), t.data(), t.size(), kLevel);
        if (ZSTD_isError(n)) throw std::bad_alloc();  // the only way it fails with room enough
        std::string data(s.out, 0, n);
        // clear() keeps the capacity, which is what makes the buffer worth returning to spare_.
        t.clear();
        std::lock_guard lock(spareMutex_);
        spare_.push_back(std::move(t));
        return data;
    }));
    blocks_.push_back(std::move(b));
    // Bounded work in flight: wait for the oldest block still compressing.
    size_t inFlight = 0;
    // Blocks are settled oldest first, so the unsettled ones form an unbroken tail and the count
    // can stop at the first settled block. Each seal adds one block, so settling one is enough to
    // get back to the limit.
    for (auto it = blocks_.rbegin(); it != blocks_.rend() && it->pending.valid(); ++it) ++inFlight;
    if (inFlight > kWorkersInFlight) {
        settle(blocks_[blocks_.size() - inFlight]);
    }
}

void AptText::append(std::string_view bytes) { append(bytes, countLineEnds(bytes)); }

// `ends` must be the exact number of line feeds in `bytes`: the cut below and all line numbers
// rest on it. A line longer than kBlock is not split; the block grows until a line feed arrives.
void AptText::append(std::string_view bytes, size_t ends) {
    if (bytes.empty()) return;
    size_ += bytes.size();
    if (open_.empty() && open_.capacity() < kBlock) open_ = takeBuffer();
    open_.append(bytes);
    openLines_ += ends;
    endsWithNewline_ = bytes.back() == '\n';
    if (open_.size() < kBlock || openLines_ == 0) return;
    // Cut behind the last line end.
    const size_t cut = open_.rfind('\n') + 1;
    std::string next = takeBuffer();
    // The tail is copied before open_ is cut. It holds no line feed, which is why openLines_
    // restarts at 0.
    next.assign(open_, cut, std::string::npos);
    open_.resize(cut);
    seal(std::move(open_), openLines_);
    open_ = std::move(next);
    openLines_ = 0;
}

void AptText::finish() {
    // An unterminated last line counts too: "a\nb" has one line feed and gives two lines.
    const size_t lines = openLines_ + (endsWithNewline_ ? 0 : 1);
    if (!open_.empty()) seal(std::move(open_), lines);
    open_.clear();
    openLines_ = 0;
    for (Block& b : blocks_)
        if (b.pending.valid()) settle(b);
    // Joins the workers, so spare_ can then be cleared without its lock.
    compressors_.reset();
    spare_.clear();
    spare_.shrink_to_fit();
    lines_ = blocks_.empty() ? 0 : blocks_.back().firstLine + blocks_.back().lineCount - 1;
}

// Keeps the last block decompressed, so reading neighbouring lines costs one decompression. The
// reference holds only until another block is asked for, and calls must not overlap, since the
// cache is changed without a lock.
const std::string& AptText::blockText(size_t index) const {
    if (cachedBlock_ != index) {
        const Block& b = blocks_[index];
        std::string read;
        const std::string* stored = &b.data;
        if (b.inFile) {
            read.resize(b.fileSize);
            const ssize_t n = ::pread(fd_, read.data(), b.fileSize, static_cast<off_t>(b.fileOffset));
            if (n != static_cast<ssize_t>(b.fileSize)) read.clear();
            stored = &read;
        }
        cachedText_.resize(b.rawSize);
        const size_t n = ZSTD_decompress(cachedText_.data(), cachedText_.size(), stored->data(), stored->size());
        cachedText_.resize(ZSTD_isError(n) ? 0 : n);
        cachedBlock_ = index;
    }
    return cachedText_;
}

std::vector<std::string> AptText::lines(size_t first, size_t count) const {
    std::vector<std::string> out;
    if (first < 1 || first > lines_ || count == 0) return out;
    auto it = std::upper_bound(blocks_.begin(), blocks_.end(), first,
                               [](size_t l, const Block& b) { return l < b.firstLine; });
    size_t index = static_cast<size_t>(std::prev(it) - blocks_.begin());
    size_t line = first;
    while (out.size() < count && index < blocks_.size()) {
        const Block& b = blocks_[index];
        const std::string& text = blockText(index);
        // Skip to the wanted line within the block.
        size_t pos = 0;
        for (size_t skip = line - b.firstLine; skip > 0; --skip) pos = text.find('\n', pos) + 1;
        while (out.size() < count && pos < text.size()) {
            size_t end = text.find('\n', pos);
            if (end == std::string::npos) end = text.size();
            size_t stop = end;
            // Drops the carriage return of a CRLF line end; the test against pos keeps an empty
            // line from looking at the byte before it.
            if (stop > pos && text[stop - 1] == '\r') --stop;
            out.emplace_back(text, pos, stop - pos);
            pos = end + 1;
            ++line;
        }
        ++index;
    }
    return out;
}

}  // namespace zeftran::view
