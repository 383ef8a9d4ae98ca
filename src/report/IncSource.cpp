// The in-memory translation behind IncSource.
#include "report/IncSource.h"

#include <cstring>
#include <stdexcept>

#include "apt/AptWriter.h"
#include "engine/Translator.h"
#include "inc/IncStream.h"

namespace zeftran::report {

namespace {

// Runs the translation of an input file on a thread of its own and lets the caller read the
// resulting text as a byte source, without a file between. The translator's writer ends in
// `PipeSink`, which passes its bytes to `write`; `read` takes them from the same buffer. The mutex
// guards the buffer, the read position and the flags, and one condition variable wakes either
// side. `write` waits while the limit's worth of bytes is unread, and `read` waits for bytes or
// the end. `finish` cancels whatever is still running, so a caller who wants the whole translation
// reads until `read` gives 0 first.
constexpr size_t kPipeLimit = 4u << 20;  // bytes the translator may run ahead

// The translation stops when the reader has gone.
struct Cancelled {};

struct MessageText : MessageSink {
    void showMessage(int id, std::string_view, std::string_view detail) override {
        // Only the first message is kept; later ones are dropped.
        if (text.empty()) text = "message " + std::to_string(id) + (detail.empty() ? "" : ": ") + std::string(detail);
    }
    std::string text;
};

}  // namespace

class IncSource::PipeSink : public OutputSink {
public:
    explicit PipeSink(IncSource& source) : source_(source) {}
    void write(const char* data, size_t size) override { source_.write(data, size); }

private:
    IncSource& source_;
};

std::unique_ptr<IncSource> IncSource::open(const TranslatorOptions& options, std::string& error) {
    std::error_code ec;
    auto stream = IncStream::open(options.inputPath, ec);
    if (!stream) {
        error = "cannot open " + options.inputPath + ": " + ec.message();
        return nullptr;
    }
    std::unique_ptr<IncSource> source(new IncSource());
    source->stream_ = std::move(stream);
    // Started last, since `run` uses `stream_` at once. The thread gets its own copy of the
    // options.
    source->thread_ = std::thread(&IncSource::run, source.get(), options);
    return source;
}

std::unique_ptr<apt::ByteSource> openToolpath(const std::string& path, bool isInc, const TranslatorOptions& options,
                                              IncSource*& inc, std::string& error) {
    inc = nullptr;
    if (!isInc) return apt::FileSource::open(path, error);
    auto s = IncSource::open(options, error);
    inc = s.get();
    return s;
}

std::string translationFailure(const std::optional<RecordError>& error, int result, const std::string& messages) {
    if (error)  // the tools speak English, record errors included
        return "message 104: " + describeRecordError(*error, TextLanguage::English);
    // A record error takes precedence over messages. An empty result means success, so a failure
    // without a message needs the general text.
    if (result != 0 || !messages.empty()) return messages.empty() ? std::string("the translation failed") : messages;
    return {};
}

IncSource::~IncSource() { finish(); }

std::string IncSource::finish() {
    {
        std::lock_guard lock(mutex_);
        cancelled_ = true;
    }
    changed_.notify_all();
    // The lock is released before the join because `run` takes it to store its result; holding it
    // here would block both threads for good. The test lets the destructor call this again.
    if (thread_.joinable()) thread_.join();
    return failure_;
}

void IncSource::run(TranslatorOptions options) {
    ModalState modal;
    PipeSink sink(*this);
    AptWriter writer(sink);
    NullProgress progress;
    MessageText messages;
    std::string failure;
    try {
        std::optional<RecordError> error;
        int result = runRecordLoop(options, modal, *stream_, writer, progress, messages, &error);
        writer.flush();
        failure = translationFailure(error, result, messages.text);
    } catch (const Cancelled&) {
    } catch (const std::exception& e) {
        failure = e.what();
    }
    std::lock_guard lock(mutex_);
    failure_ = failure;
    // Set after a caught exception too, as `read` would otherwise wait forever.
    done_ = true;
    changed_.notify_all();
}

void IncSource::write(const char* data, size_t size) {
    std::unique_lock lock(mutex_);
    // The test comes before the bytes are added, so a single write may take the buffer past the
    // limit.
    changed_.wait(lock, [&] { return cancelled_ || buffer_.size() - readPos_ < kPipeLimit; });
    if (cancelled_) throw Cancelled{};
    // Bytes already read are removed only once they reach the limit, so the rest is not moved on
    // every write.
    if (readPos_ >= kPipeLimit) {
        buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(readPos_));
        readPos_ = 0;
    }
    buffer_.insert(buffer_.end(), data, data + size);
    changed_.notify_all();
}

size_t IncSource::read(char* out, size_t n) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return done_ || readPos_ < buffer_.size(); });
    // May give fewer bytes than asked for. It is 0 for a nonzero `n` only when the translation is
    // done and the buffer is empty.
    size_t k = std::min(n, buffer_.size() - readPos_);
    if (k) std::memcpy(out, buffer_.data() + readPos_, k);
    readPos_ += k;
    if (readPos_ == buffer_.size()) {
        buffer_.clear();
        readPos_ = 0;
    }
    changed_.notify_all();
    return k;
}

}  // namespace zeftran::report
