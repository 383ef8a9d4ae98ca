// The loading pipeline: one thread produces the APT text (the translation of
// an INC file, or the blocks of an APT file) in chunks; reader threads split
// the chunks into statements and work out what each statement tells by
// itself; the caller's thread takes them in order into the report, which
// builds the toolpath and hands its segments on to the vertices, and keeps
// the text, which the text store compresses on threads of its own.
#include "view/Loader.h"

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>

#include "app/CommandLine.h"
#include "app/Settings.h"
#include "app/Startup.h"
#include "apt/AptWriter.h"
#include "toolpath/AptReader.h"
#include "engine/Translator.h"
#include "inc/IncStream.h"
#include "report/ToolpathReport.h"
#include "report/IncSource.h"
#include "resources/StringTable.h"
#include "resources/ToolTexts.h"

namespace zeftran::view {

namespace {

constexpr size_t kChunk = 512u << 10;  // text handed on at a time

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

// A piece of the text that ends with a whole statement, with the line feeds
// before it and in it.
struct Chunk {
    std::string text;
    size_t lineBefore = 0, lineEnds = 0;
};

// Chunk buffers that the readers are done with, for the producer to fill
// again: fresh buffers of this size are mapped pages, faulted in one by one.
class SpareTexts {
public:
    std::string take() {
        std::lock_guard lock(mutex_);
        if (texts_.empty()) {
            std::string t;
            t.reserve(kChunk + 4096);
            return t;
        }
        std::string t = std::move(texts_.back());
        texts_.pop_back();
        return t;
    }
    void give(std::string text) {
        text.clear();
        std::lock_guard lock(mutex_);
        texts_.push_back(std::move(text));
    }

private:
    std::mutex mutex_;
    std::vector<std::string> texts_;
};

// The statements of one chunk, read on a worker and used on the loading
// thread: their texts are copied one after another into a buffer that never
// moves (the texts of a chunk's statements are never longer than the chunk),
// and every view of a statement is moved along with its text. Lines are the
// file's, so that the loading thread writes nothing of a statement. The chunk
// itself goes along with the batch, for the text store.
struct Batch {
    void start(size_t room, size_t before) {
        text.clear();
        text.reserve(room);
        count = 0;
        error.reset();
        lineBefore = before;
    }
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
        d.line = s.line + lineBefore;
        d.lastLine = s.lastLine + lineBefore;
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
        if (facts.size() < count) facts.resize(count);
        facts[count - 1] = report::statementFacts(d);
    }
    std::string text;
    std::vector<apt::Statement> statements;  // the first `count` are in use
    std::vector<report::StatementFacts> facts;  // of each statement
    size_t count = 0;
    std::optional<apt::ReadError> error;     // the chunk could not be read past here
    std::string chunk;                       // the text read
    size_t lineBefore = 0, lineEnds = 0;     // before it and in it
};
using BatchPtr = std::unique_ptr<Batch>;

// One of the threads that read statements: chunk i goes to worker i mod N,
// so the loading thread takes the results in order from the workers in turn.
struct Worker {
    static constexpr size_t kQueued = 2;
    Channel<Chunk> chunks{kQueued};
    // Two being read while the model thread uses one.
    static constexpr size_t kBatches = kQueued + 1;
    Channel<BatchPtr> read{kQueued}, spare{kBatches};
    std::thread thread;
    // Set before `read` is closed early for want of memory.
    std::atomic<bool> outOfMemory{false};

    void run(const std::atomic<bool>& cancel) {
        pthread_setname_np(pthread_self(), "view-read");
        try {
            Chunk chunk;
            while (!cancel && chunks.pop(chunk)) {
                BatchPtr batch;
                if (!spare.pop(batch)) return;
                batch->start(chunk.text.size(), chunk.lineBefore);
                apt::StatementReader reader(std::string_view{chunk.text});
                apt::Statement s;
                while (reader.next(s)) batch->add(s);
                if (const apt::ReadError* e = reader.error()) {
                    batch->error = *e;
                    batch->error->line += chunk.lineBefore;
                }
                batch->lineEnds = chunk.lineEnds;
                batch->chunk = std::move(chunk.text);
                read.push(std::move(batch));
            }
        } catch (const Stopped&) {
            return;
        } catch (const std::bad_alloc&) {
            // Said as the other threads say it, not a crash of the viewer.
            outOfMemory = true;
        }
        read.close();
    }
};

// The producer's output, passed on to the readers in chunks.
class PipeSink : public OutputSink {
public:
    PipeSink(std::vector<std::unique_ptr<Worker>>& workers, SpareTexts& spare, const std::atomic<bool>& cancel)
        : workers_(workers), spare_(spare), cancel_(cancel), chunk_(spare.take()) {}
    // The writer hands on large blocks: they are cut into chunks here, so that
    // a chunk buffer keeps its size.
    void write(const char* data, size_t size) override {
        while (size > 0) {
            const size_t n = chunk_.size() < kChunk ? std::min(size, kChunk - chunk_.size()) : size;
            chunk_.append(data, n);
            data += n;
            size -= n;
            if (chunk_.size() >= kChunk) flush(false);
        }
    }
    // Hands on the text up to the last line end that ends a statement (a line
    // without the "$" mark), or everything at the end.
    void flush(bool last) {
        if (cancel_) throw Stopped{};
        size_t cut = chunk_.size();
        if (!last) {
            cut = 0;
            for (size_t at = chunk_.size(); at > 0; --at) {
                if (chunk_[at - 1] != '\n') continue;
                size_t e = at - 1;
                if (e > 0 && chunk_[e - 1] == '\r') --e;
                if (e == 0 || chunk_[e - 1] != '$') {
                    cut = at;
                    break;
                }
            }
        }
        if (cut == 0) return;  // nothing, or one statement so far: wait for its end
        Chunk c;
        c.text = spare_.take();
        c.text.assign(chunk_, cut, std::string::npos);
        std::swap(c.text, chunk_);
        c.text.resize(cut);
        c.lineBefore = lines_;
        c.lineEnds = countLineEnds(c.text);
        lines_ += c.lineEnds;
        workers_[next_++ % workers_.size()]->chunks.push(std::move(c));
    }

private:
    std::vector<std::unique_ptr<Worker>>& workers_;
    SpareTexts& spare_;
    const std::atomic<bool>& cancel_;
    std::string chunk_;
    size_t next_ = 0;
    size_t lines_ = 0;  // line feeds handed on
};

class FractionProgress : public ProgressReporter {
public:
    explicit FractionProgress(const std::function<void(double)>& report) : report_(report) {}
    bool Open() override { return true; }
    void SetRange(int64_t low, int64_t high) override {
        low_ = low;
        high_ = high;
    }
    void Close() override {}

protected:
    void positionChanged(int64_t position) override {
        if (report_ && high_ > low_)
            report_(static_cast<double>(position - low_) / static_cast<double>(high_ - low_));
    }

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
    std::vector<std::string> switches = args;
    if (!switches.empty() && !switches.front().empty() && switches.front()[0] != '-') {
        r.path = switches.front();
        switches.erase(switches.begin());
    }
    TranslatorOptions named;  // the settings are read only when they are not the file shown
    ParseCommandLine(named, switches);
    LoadSettings(r.options, {r.path, named.inputPath});
    ParseCommandLine(r.options, switches);
    if (r.path.empty()) r.path = r.options.inputPath;
    r.inc = looksLikeInc(r.path) || (!r.path.empty() && r.path == r.options.inputPath);
    r.options.inputPath = r.path;
    return r;
}

LoadRequest withSameSwitches(const LoadRequest& first, const std::string& path) {
    LoadRequest r = first;
    r.path = path;
    r.inc = looksLikeInc(path);
    r.options.inputPath = path;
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
        // Said in the window's language, with the system's reason in it.
        const int fd = ::open(request.path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            const int e = errno;
            out.error = tools::fill(tools::Text::CannotOpen,
                                    {request.path, request.language == tools::Language::Finnish ? systemReason(e)
                                                                                                : std::strerror(e)},
                                    request.language);
            return out;
        }
        ::close(fd);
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

    // Readers of statements: one per three cores, at most four. Reading is
    // the slow step; with four the model thread is the one that waits
    // (bench_view, 200 MB five-axis file, 15 cores: 1 reader 2.2 s, 2 1.2 s,
    // 3 1.0 s, 4 0.8 s, 5 0.8 s). With the producer, this thread and the
    // text store's compressors that is 10 threads on 15 cores and 6 on 2.
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const unsigned readerCount = std::clamp(cores / 3, 1u, 4u);
    std::vector<std::unique_ptr<Worker>> workers;
    SpareTexts spareTexts;
    for (unsigned i = 0; i < readerCount; ++i) {
        auto w = std::make_unique<Worker>();
        for (size_t k = 0; k < Worker::kBatches; ++k) w->spare.push(std::make_unique<Batch>());
        w->thread = std::thread(&Worker::run, w.get(), std::cref(cancel));
        workers.push_back(std::move(w));
    }

    std::string producerError;
    std::string translationFailure;  // the report's English form of it
    std::thread producer([&] {
        pthread_setname_np(pthread_self(), "view-translate");
        PipeSink sink(workers, spareTexts, cancel);
        try {
            if (inc) {
                FractionProgress fraction(progress);
                MessageText messages;
                ModalState modal;
                AptWriter writer(sink);
                std::optional<RecordError> recordError;
                const int result = runRecordLoop(request.options, modal, *inc, writer, fraction, messages, &recordError);
                producerError = messages.text;
                translationFailure = report::translationFailure(recordError, result, messages.text);
            } else {
                std::string block(kChunk, '\0');
                uint64_t done = 0;
                while (size_t n = aptFile->read(block.data(), block.size())) {
                    sink.write(block.data(), n);
                    done += n;
                    if (progress && aptSize) progress(static_cast<double>(done) / static_cast<double>(aptSize));
                }
            }
            sink.flush(true);
        } catch (const Stopped&) {
        } catch (const InputError& e) {
            producerError = fillPathReason(kStrInputReadFailed, request.path, systemReason(e.code.value()));
        } catch (const std::exception& e) {
            producerError = e.what();
        }
        for (auto& w : workers) w->chunks.close();
    });

    std::optional<apt::ReadError> readerError;
    // The report runs the toolpath model and hands each segment on to the
    // vertices after it has counted it, so that its running time is the
    // clock of the vertices. An INC file translated with -W gives world
    // positions already.
    ViewModelBuilder builder(*out.model);
    report::ReportOptions reportOptions;
    reportOptions.localFrames = request.inc && request.options.worldCoordinates;
    report::ReportBuilder report(reportOptions, &builder);
    builder.setClock(&report);
    size_t failedLine = 0;  // of the statement the model could not use
    bool outOfMemory = false;
    try {
        // The chunks in order: worker 0, 1, ... in turn.
        for (size_t i = 0; !readerError; ++i) {
            Worker& w = *workers[i % workers.size()];
            BatchPtr batch;
            if (!w.read.pop(batch)) break;
            for (size_t k = 0; k < batch->count; ++k) {
                const apt::Statement& statement = batch->statements[k];
                if (report.add(statement, &batch->facts[k])) continue;
                // A finding of the report; the load goes on, and the message
                // names the first such statement.
                if (!failedLine) failedLine = statement.line;
            }
            if (batch->error) readerError = batch->error;
            out.text->append(batch->chunk, batch->lineEnds);
            spareTexts.give(std::move(batch->chunk));
            w.spare.push(std::move(batch));
        }
    } catch (const std::bad_alloc&) {
        outOfMemory = true;
    } catch (const Stopped&) {
    }
    std::string readFailure;
    for (const auto& w : workers) outOfMemory = outOfMemory || w->outOfMemory;
    if (outOfMemory) {
        readFailure = std::string(tools::text(tools::Text::OutOfMemory, request.language));
    } else if (failedLine) {
        // The statement the model cannot use: the last finding of the
        // reading check, unless more came before it than are kept.
        const report::CheckResult& c = report.report().checks[report::kRead];
        auto f = std::find_if(c.findings.begin(), c.findings.end(),
                              [&](const report::Finding& x) { return x.line == failedLine; });
        readFailure = std::to_string(failedLine) + ": " +
                      (f != c.findings.end() ? f->message
                                             : std::string(tools::text(tools::Text::StatementUnusable, request.language)));
    }
    // Everyone stops: the readers, then the producer.
    for (auto& w : workers) {
        w->chunks.abort();
        w->read.abort();
        w->spare.abort();
    }
    for (auto& w : workers) w->thread.join();
    if (readFailure.empty() && readerError)
        readFailure = std::to_string(readerError->line) + ": " + readerError->message;
    producer.join();
    report.finish(readerError ? &*readerError : nullptr);
    out.report = report.report();
    // Counted as the report counts it, so that both show the same checks.
    if (!translationFailure.empty()) out.report.addTranslationFailure(translationFailure);
    builder.finish(out.report);
    out.text->finish();
    out.cancelled = cancel;
    if (!producerError.empty())
        out.error = producerError;
    else if (!readFailure.empty() && !out.cancelled)
        out.error = request.path + ":" + readFailure;
    return out;
}

}  // namespace zeftran::view
