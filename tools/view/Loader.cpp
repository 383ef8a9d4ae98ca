// The loading pipeline: one thread produces the APT text (the translation of
// an INC file, or the blocks of an APT file) and keeps it compressed; the
// caller's thread reads it into the viewer's model as it arrives.
#include "view/Loader.h"

#include <sys/stat.h>

#include <condition_variable>
#include <deque>
#include <mutex>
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

// Chunks of text from the producer to the reader.
class ChunkQueue {
public:
    void push(std::string chunk) {
        std::unique_lock lock(mutex_);
        notFull_.wait(lock, [&] { return chunks_.size() < kChunksQueued || aborted_; });
        if (aborted_) throw Stopped{};
        chunks_.push_back(std::move(chunk));
        notEmpty_.notify_one();
    }
    // False at the end.
    bool pop(std::string& out) {
        std::unique_lock lock(mutex_);
        notEmpty_.wait(lock, [&] { return !chunks_.empty() || closed_; });
        if (chunks_.empty()) return false;
        out = std::move(chunks_.front());
        chunks_.pop_front();
        notFull_.notify_one();
        return true;
    }
    void close() {
        std::lock_guard lock(mutex_);
        closed_ = true;
        notEmpty_.notify_all();
    }
    // The reader needs no more: the producer stops at its next chunk.
    void abort() {
        std::lock_guard lock(mutex_);
        aborted_ = true;
        chunks_.clear();
        notFull_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable notEmpty_, notFull_;
    std::deque<std::string> chunks_;
    bool closed_ = false, aborted_ = false;
};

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

    ChunkQueue queue;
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

    QueueSource source(queue, cancel);
    ViewModelBuilder builder(*out.model);
    report::ReportBuilder report({}, &builder);
    builder.setClock(&report);
    apt::StatementReader reader(source);
    apt::Statement statement;
    std::string readFailure;
    try {
        while (reader.next(statement))
            if (!report.add(statement)) {
                // The statement the model cannot use: the last finding of the
                // reading check, unless more came before it than are kept.
                const report::CheckResult& c = report.report().checks[report::kRead];
                readFailure = std::to_string(statement.line) + ": " +
                              (!c.findings.empty() && c.findings.back().line == statement.line
                                   ? c.findings.back().message
                                   : std::string("lausetta ei voi käyttää"));
                break;
            }
    } catch (const std::bad_alloc&) {
        readFailure = std::to_string(statement.line) + ": muisti loppui";
    }
    if (readFailure.empty() && reader.error())
        readFailure = std::to_string(reader.error()->line) + ": " + reader.error()->message;
    queue.abort();
    producer.join();
    report.finish(reader.error());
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
