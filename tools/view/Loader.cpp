// The loading pipeline: one thread produces the APT text (the translation of
// an INC file, or the blocks of an APT file) and keeps it compressed; the
// caller's thread reads it into the viewer's model as it arrives.
#include "view/Loader.h"

#include <sys/stat.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>

#include "app/CommandLine.h"
#include "app/Settings.h"
#include "app/Startup.h"
#include "apt/AptWriter.h"
#include "aptreader/AptReader.h"
#include "engine/Translator.h"
#include "inc/IncStream.h"
#include "report/ToolpathReport.h"
#include "resources/StringTable.h"

namespace zeftran::view {

namespace {

constexpr size_t kChunk = 1u << 20;
constexpr size_t kChunksQueued = 8;

struct Stopped {};  // the producer was told to stop

// A bounded hand-over between two threads.
template <class T>
class Channel {
public:
    explicit Channel(size_t capacity) : capacity_(capacity) {}
    // Throws Stopped once the receiving side has gone.
    void push(T item) {
        std::unique_lock lock(mutex_);
        notFull_.wait(lock, [&] { return items_.size() < capacity_ || aborted_; });
        if (aborted_) throw Stopped{};
        items_.push_back(std::move(item));
        notEmpty_.notify_one();
    }
    // False at the end, or once the channel was aborted.
    bool pop(T& out) {
        std::unique_lock lock(mutex_);
        notEmpty_.wait(lock, [&] { return !items_.empty() || closed_ || aborted_; });
        if (items_.empty() || aborted_) return false;
        out = std::move(items_.front());
        items_.pop_front();
        notFull_.notify_one();
        return true;
    }
    // Nothing more will be pushed.
    void close() {
        std::lock_guard lock(mutex_);
        closed_ = true;
        notEmpty_.notify_all();
    }
    // Neither side goes on: waiting pushes throw, waiting pops return false.
    void abort() {
        std::lock_guard lock(mutex_);
        aborted_ = true;
        items_.clear();
        notFull_.notify_all();
        notEmpty_.notify_all();
    }

private:
    size_t capacity_;
    std::mutex mutex_;
    std::condition_variable notEmpty_, notFull_;
    std::deque<T> items_;
    bool closed_ = false, aborted_ = false;
};
using ChunkQueue = Channel<std::string>;

// Statements read on one thread and used on another: their texts are copied
// one after another into a buffer that never moves while the batch fills, and
// every view of a statement is moved along with its text.
struct Batch {
    static constexpr size_t kText = 2u << 20;
    static constexpr size_t kStatements = 16384;
    Batch() { text.reserve(kText + apt::StatementReader::kMaxStatement + 1); }
    bool full() const { return text.size() >= kText || count == kStatements; }
    void add(const apt::Statement& s) {
        const char* from = s.text.data();
        const size_t at = text.size();
        text.append(s.text);
        const char* to = text.data() + at;
        auto moved = [&](std::string_view v) {
            return v.empty() ? std::string_view() : std::string_view(to + (v.data() - from), v.size());
        };
        if (count == statements.size()) statements.emplace_back();
        apt::Statement& d = statements[count++];
        d.line = s.line;
        d.lastLine = s.lastLine;
        d.text = std::string_view(to, s.text.size());
        d.isComment = s.isComment;
        d.hasSlash = s.hasSlash;
        d.major = moved(s.major);
        d.minor = moved(s.minor);
        d.comment = moved(s.comment);
        d.fields.resize(s.fields.size());
        for (size_t i = 0; i < s.fields.size(); ++i) {
            d.fields[i] = s.fields[i];
            d.fields[i].text = moved(s.fields[i].text);
        }
    }
    void clear() {
        text.clear();
        count = 0;
    }
    std::string text;
    std::vector<apt::Statement> statements;  // the first `count` are in use
    size_t count = 0;
};
using BatchPtr = std::unique_ptr<Batch>;
constexpr size_t kBatches = 4;

// The producer's output: kept in the text store and passed on to the reader.
class PipeSink : public OutputSink {
public:
    PipeSink(ChunkQueue& queue, AptText& text, const std::atomic<bool>& cancel)
        : queue_(queue), text_(text), cancel_(cancel) {
        chunk_.reserve(kChunk + 4096);
    }
    void write(const char* data, size_t size) override {
        chunk_.append(data, size);
        if (chunk_.size() >= kChunk) flush();
    }
    void flush() {
        if (cancel_) throw Stopped{};
        if (chunk_.empty()) return;
        text_.append(chunk_);
        queue_.push(std::move(chunk_));
        chunk_ = std::string();
        chunk_.reserve(kChunk + 4096);
    }

private:
    ChunkQueue& queue_;
    AptText& text_;
    const std::atomic<bool>& cancel_;
    std::string chunk_;
};

class QueueSource : public apt::ByteSource {
public:
    QueueSource(ChunkQueue& queue, const std::atomic<bool>& cancel) : queue_(queue), cancel_(cancel) {}
    size_t read(char* buffer, size_t n) override {
        while (pos_ >= chunk_.size()) {
            if (cancel_ || !queue_.pop(chunk_)) return 0;
            pos_ = 0;
        }
        const size_t k = std::min(n, chunk_.size() - pos_);
        std::memcpy(buffer, chunk_.data() + pos_, k);
        pos_ += k;
        return k;
    }

private:
    ChunkQueue& queue_;
    const std::atomic<bool>& cancel_;
    std::string chunk_;
    size_t pos_ = 0;
};

class FractionProgress : public ProgressReporter {
public:
    explicit FractionProgress(const std::function<void(double)>& report) : report_(report) {}
    bool Open() override { return true; }
    void SetRange(int64_t low, int64_t high) override {
        low_ = low;
        high_ = high;
    }
    void SetPosition(int64_t position) override {
        if (report_ && high_ > low_)
            report_(static_cast<double>(position - low_) / static_cast<double>(high_ - low_));
    }
    void Close() override {}

private:
    const std::function<void(double)>& report_;
    int64_t low_ = 0, high_ = 0;
};

// The translation's messages, as the text the desktop would show.
class MessageText : public MessageSink {
public:
    void showMessage(int id, std::string_view file, std::string_view detail) override {
        if (!text.empty()) text += '\n';
        text += fileMessage(id, file);
        if (!detail.empty()) {
            text += '\n';
            text += detail;
        }
    }
    std::string text;
};

std::string lowerAscii(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

}  // namespace

bool looksLikeInc(const std::string& path) {
    return path.size() >= 4 && lowerAscii(path.substr(path.size() - 4)) == ".inc";
}

LoadRequest parseViewerArguments(const std::vector<std::string>& args) {
    LoadRequest r;
    LoadSettings(r.options);
    std::vector<std::string> switches = args;
    if (!switches.empty() && !switches.front().empty() && switches.front()[0] != '-') {
        r.path = switches.front();
        switches.erase(switches.begin());
    }
    ParseCommandLine(r.options, switches);
    if (r.path.empty()) r.path = r.options.inputPath;
    r.inc = looksLikeInc(r.path) || (!r.path.empty() && r.path == r.options.inputPath);
    r.options.inputPath = r.path;
    return r;
}

Loaded load(const LoadRequest& request, const std::function<void(double)>& progress,
            const std::atomic<bool>& cancel) {
    Loaded out;
    out.model = std::make_unique<ViewModel>();
    out.text = std::make_unique<AptText>();

    // Opened here, so that a missing file is reported before any thread starts.
    std::unique_ptr<IncStream> inc;
    std::unique_ptr<apt::FileSource> aptFile;
    uint64_t aptSize = 0;
    if (request.inc) {
        std::error_code ec;
        inc = IncStream::open(request.path, ec);
        if (!inc) {
            out.error = fillPathReason(kStrInputOpenFailed, request.path, systemReason(ec.value()));
            return out;
        }
    } else {
        aptFile = apt::FileSource::open(request.path, out.error);
        if (!aptFile) return out;
        struct stat st {};
        if (::stat(request.path.c_str(), &st) == 0) aptSize = static_cast<uint64_t>(st.st_size);
    }

    // Room for the vertices the file may hold, so that the list is not copied
    // while it grows; pages never written cost no memory.
    const uint64_t bytes = inc ? inc->fileLength() : aptSize;
    const auto room = static_cast<size_t>(std::min<uint64_t>(bytes / (inc ? 12 : 16), 1u << 28));
    out.model->vertices.reserve(room);
    out.model->elapsed.reserve(room);

    ChunkQueue queue(kChunksQueued);
    std::string producerError;
    std::thread producer([&] {
        PipeSink sink(queue, *out.text, cancel);
        try {
            if (inc) {
                FractionProgress fraction(progress);
                MessageText messages;
                ModalState modal;
                AptWriter writer(sink);
                runRecordLoop(request.options, modal, *inc, writer, fraction, messages);
                producerError = messages.text;
            } else {
                std::string block(kChunk, '\0');
                uint64_t done = 0;
                while (size_t n = aptFile->read(block.data(), block.size())) {
                    sink.write(block.data(), n);
                    done += n;
                    if (progress && aptSize) progress(static_cast<double>(done) / static_cast<double>(aptSize));
                }
            }
            sink.flush();
        } catch (const Stopped&) {
        } catch (const InputError& e) {
            producerError = fillPathReason(kStrInputReadFailed, request.path, systemReason(e.code.value()));
        } catch (const std::exception& e) {
            producerError = e.what();
        }
        queue.close();
    });

    // Reading statements on a thread of their own, using them on this one.
    QueueSource source(queue, cancel);
    Channel<BatchPtr> filled(kBatches), empty(kBatches);
    for (size_t i = 0; i < kBatches; ++i) empty.push(std::make_unique<Batch>());
    std::optional<apt::ReadError> readerError;
    std::thread reading([&] {
        try {
            apt::StatementReader reader(source);
            apt::Statement s;
            BatchPtr batch;
            if (!empty.pop(batch)) return;
            while (reader.next(s)) {
                batch->add(s);
                if (batch->full()) {
                    filled.push(std::move(batch));
                    if (!empty.pop(batch)) return;
                }
            }
            if (reader.error()) readerError = *reader.error();
            if (batch->count) filled.push(std::move(batch));
        } catch (const Stopped&) {
            return;
        } catch (const std::bad_alloc&) {
            readerError = apt::ReadError{0, "muisti loppui"};
        }
        filled.close();
    });

    ViewModelBuilder builder(*out.model);
    report::ReportBuilder report({}, &builder);
    builder.setClock(&report);
    std::string readFailure;
    BatchPtr batch;
    try {
        while (readFailure.empty() && filled.pop(batch)) {
            for (size_t i = 0; i < batch->count; ++i) {
                const apt::Statement& statement = batch->statements[i];
                if (report.add(statement)) continue;
                // The statement the model cannot use: the last finding of the
                // reading check, unless more came before it than are kept.
                const report::CheckResult& c = report.report().checks[report::kRead];
                readFailure = std::to_string(statement.line) + ": " +
                              (!c.findings.empty() && c.findings.back().line == statement.line
                                   ? c.findings.back().message
                                   : std::string("lausetta ei voi käyttää"));
                break;
            }
            batch->clear();
            empty.push(std::move(batch));
        }
    } catch (const std::bad_alloc&) {
        readFailure = "muisti loppui";
    }
    // Everyone stops: the reader, then the producer.
    filled.abort();
    empty.abort();
    queue.abort();
    reading.join();
    if (readFailure.empty() && readerError)
        readFailure = std::to_string(readerError->line) + ": " + readerError->message;
    producer.join();
    report.finish(readerError ? &*readerError : nullptr);
    builder.finish(report.report());
    out.text->finish();
    out.cancelled = cancel;
    if (!producerError.empty())
        out.error = producerError;
    else if (!readFailure.empty() && !out.cancelled)
        out.error = request.path + ":" + readFailure;
    return out;
}

}  // namespace zeftran::view
