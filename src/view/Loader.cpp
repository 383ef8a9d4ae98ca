// The loading pipeline: one thread produces the APT text (the translation of
// an INC file, or the blocks of an APT file) in chunks; reader threads split
// the chunks into statements and work out what each statement tells by
// itself; the caller's thread builds the toolpath from them in order and
// keeps the compressed text, and one thread after it keeps the report and the
// vertices.
#include "view/Loader.h"

#include <pthread.h>
#include <sys/stat.h>

#include <algorithm>
#include <bit>
#include <condition_variable>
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

// What one thread writes all the time and another reads or writes begins on
// cache lines of its own (the pair a core fetches together), away from the
// other threads' data: a line written on two cores moves between them at each
// write.
constexpr size_t kOwnLines = 128;

struct Stopped {};  // the producer was told to stop

// Asks for the line at p to be made this core's for writing, so that a store
// to it later does not wait for the other core's copy to go (x86 processors
// without the instruction take it as no operation). The compiler's own
// write prefetch is a plain read prefetch unless the target names it.
inline void prefetchForWriting(const void* p) {
#if defined(__x86_64__) || defined(__i386__)
    asm volatile("prefetchw %0" : : "m"(*static_cast<const char*>(p)));
#else
    __builtin_prefetch(p, 1);
#endif
}

// A bounded hand-over between two threads.
template <class T>
class alignas(kOwnLines) Channel {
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
class alignas(kOwnLines) SpareTexts {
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
struct alignas(kOwnLines) Batch {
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
struct alignas(kOwnLines) Worker {
    static constexpr size_t kQueued = 2;
    Channel<Chunk> chunks{kQueued};
    // Batches go on from the model thread to the tally before they come back.
    static constexpr size_t kBatches = kQueued + 4;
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

// What the model thread hands on to the thread that keeps the report and
// the vertices: for each statement of a batch, in order, the statement, the
// segments and events the model made of it with the model's state, its
// warnings and error. The first piece of a statement names it (a statement
// of no segment or event has a piece of its own). Segments other than lines,
// events and warnings are taken from their lists in order. A line is a small
// piece of its own: what it shares with the line before (its start at that
// line's end, the tool axis, feed and spindle) and the model's state, when
// that of the piece before, are left out, and what changed is taken from
// lists of its own in order; the pieces cross from one core to another, so
// their bytes count. The batch and its text go along.
struct alignas(kOwnLines) Pieces {
    enum Flags : uint8_t {
        kRapid = 1,      // of a line
        kHasAxis = 2,    // of a line
        kOwnStart = 4,   // in starts: the line does not start where the line before ended
        kNewAxis = 8,    // in axes: not the axis of the line before
        kNewState = 16,  // in states: not the feed and spindle of the line before
        kNewModel = 32,  // in models: not the model's state at the piece before that had one
    };
    struct Piece {
        enum Kind : uint8_t { kStatement, kLine, kSegment, kEvent, kWarning, kError } kind = kStatement;
        uint8_t flags = 0;
        uint32_t statement = 0;  // 1 + the statement in the batch that begins here; 0: none
        int tool = -1;           // of a line
        int operation = -1;      // of a line
        size_t modelTools = 0;   // the model's tools before the statement begun here
        size_t line = 0;         // of a line
        apt::Vec3 end;           // of a line
    };
    void clear() {
        count = 0;
        segments.clear();
        events.clear();
        warnings.clear();
        starts.clear();
        axes.clear();
        states.clear();
        models.clear();
        errors.clear();
        batch.reset();
    }
    // The next piece; it begins the statement waiting for one, if any.
    Piece& next(Piece::Kind kind) {
        // The pieces were last read on the tally's core: the lines a few
        // ahead are asked for to be written.
        if (count + kAhead < pieces.size()) prefetchForWriting(&pieces[count + kAhead]);
        if (count == pieces.size()) pieces.emplace_back();
        Piece& p = pieces[count++];
        p.kind = kind;
        p.flags = 0;
        p.statement = beginning;
        p.modelTools = beginningTools;
        beginning = 0;
        return p;
    }
    static constexpr size_t kAhead = 16;
    std::vector<Piece> pieces;  // the first `count` are in use
    size_t count = 0;
    uint32_t beginning = 0;     // 1 + the statement waiting for its first piece
    size_t beginningTools = 0;
    std::vector<apt::Segment> segments;
    std::vector<apt::Event> events;
    std::vector<std::pair<std::string, size_t>> warnings;  // with their lines
    std::vector<apt::Vec3> starts, axes;
    std::vector<apt::MachineState> states;
    std::vector<report::ModelState> models;
    std::vector<apt::ReadError> errors;  // of the statements the model could not use
    BatchPtr batch;
    Channel<BatchPtr>* batchHome = nullptr;  // where the batch goes back
};
using PiecesPtr = std::unique_ptr<Pieces>;

// The same bits: a line left out of the pieces must come back exactly.
bool sameBits(double a, double b) { return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b); }
bool sameBits(const apt::Vec3& a, const apt::Vec3& b) {
    return sameBits(a.x, b.x) && sameBits(a.y, b.y) && sameBits(a.z, b.z);
}
bool sameBits(const apt::MachineState& a, const apt::MachineState& b) {
    return sameBits(a.feed, b.feed) && a.feedPerRev == b.feedPerRev && a.spindleOn == b.spindleOn &&
           sameBits(a.rpm, b.rpm) && sameBits(a.surfaceSpeed, b.surfaceSpeed) && a.surfaceFeet == b.surfaceFeet &&
           sameBits(a.maxRpm, b.maxRpm);
}

// The model's sink on the model thread: segments and events go into the
// pieces at hand.
class PieceRecorder : public apt::ToolpathSink {
public:
    Pieces* pieces = nullptr;
    void segment(const apt::Segment& s, const apt::ToolpathSummary& summary) override {
        if (s.type != apt::SegmentType::Line || s.toHole) {
            Pieces::Piece& p = pieces->next(Pieces::Piece::kSegment);
            model(p, report::modelState(summary, &s));
            pieces->segments.push_back(s);
            return;
        }
        Pieces::Piece& p = pieces->next(Pieces::Piece::kLine);
        uint8_t flags = (s.rapid ? Pieces::kRapid : 0) | (s.hasAxis ? Pieces::kHasAxis : 0);
        if (!haveLine_ || !sameBits(s.start, end_)) {
            flags |= Pieces::kOwnStart;
            pieces->starts.push_back(s.start);
        }
        if (!haveLine_ || !sameBits(s.axis, axis_)) {
            flags |= Pieces::kNewAxis;
            std::vector<apt::Vec3>& axes = pieces->axes;
            if (axes.size() + Pieces::kAhead < axes.capacity())
                prefetchForWriting(axes.data() + axes.size() + Pieces::kAhead);
            axes.push_back(s.axis);
            axis_ = s.axis;
        }
        if (!haveLine_ || !sameBits(s.state, state_)) {
            flags |= Pieces::kNewState;
            pieces->states.push_back(s.state);
            state_ = s.state;
        }
        haveLine_ = true;
        end_ = s.end;
        p.flags = flags;
        model(p, report::modelState(summary, &s));
        p.end = s.end;
        p.line = s.line;
        p.tool = s.tool;
        p.operation = s.operation;
    }
    void event(const apt::Event& e, const apt::ToolpathSummary& summary) override {
        Pieces::Piece& p = pieces->next(Pieces::Piece::kEvent);
        model(p, report::modelState(summary));
        pieces->events.push_back(e);
    }

private:
    void model(Pieces::Piece& p, const report::ModelState& m) {
        // Compared as two numbers made in registers: compared as a whole,
        // the state just made would be read back in wider loads than its
        // fields were stored, which waits for the stores.
        const uint64_t key = uint64_t{m.inch} | uint64_t{m.turret} << 1 | uint64_t{m.deepCycle} << 2 |
                             uint64_t{m.lathe} << 3 | uint64_t{static_cast<uint32_t>(m.toolNumber)} << 32;
        if (haveModel_ && m.tools == tools_ && key == key_) return;
        p.flags |= Pieces::kNewModel;
        pieces->models.push_back(m);
        tools_ = m.tools;
        key_ = key;
        haveModel_ = true;
    }
    // Of the line, and the model's state, last handed on.
    bool haveLine_ = false, haveModel_ = false;
    apt::Vec3 end_, axis_;
    apt::MachineState state_;
    size_t tools_ = 0;
    uint64_t key_ = 0;
};

// The thread that keeps the report and the vertices, one run of pieces after
// another.
struct alignas(kOwnLines) Tally {
    explicit Tally(ViewModel& model) : builder(model) {}
    report::ReportBuilder report;
    ViewModelBuilder builder;
    static constexpr size_t kQueued = 6;
    Channel<PiecesPtr> full{kQueued}, spare{kQueued + 2};
    std::thread thread;
    bool outOfMemory = false;

    void run() {
        pthread_setname_np(pthread_self(), "view-tally");
        // The line last made, and the model's state last given, as the pieces
        // leave them out.
        apt::Segment seg;
        report::ModelState model;
        try {
            PiecesPtr pieces;
            while (full.pop(pieces)) {
                const Batch& batch = *pieces->batch;
                size_t segments = 0, events = 0, warnings = 0, starts = 0, axes = 0, states = 0, models = 0,
                       errors = 0;
                for (size_t i = 0; i < pieces->count; ++i) {
                    const Pieces::Piece& p = pieces->pieces[i];
                    if (p.statement) {
                        report.endStatement();
                        report.beginStatement(batch.statements[p.statement - 1], batch.facts[p.statement - 1],
                                              p.modelTools);
                    }
                    if (p.flags & Pieces::kNewModel) model = pieces->models[models++];
                    switch (p.kind) {
                    case Pieces::Piece::kStatement:
                        break;
                    case Pieces::Piece::kLine:
                        seg.line = p.line;
                        seg.start = p.flags & Pieces::kOwnStart ? pieces->starts[starts++] : seg.end;
                        seg.end = p.end;
                        if (p.flags & Pieces::kNewAxis) seg.axis = pieces->axes[axes++];
                        if (p.flags & Pieces::kNewState) seg.state = pieces->states[states++];
                        seg.tool = p.tool;
                        seg.operation = p.operation;
                        seg.rapid = p.flags & Pieces::kRapid;
                        seg.hasAxis = p.flags & Pieces::kHasAxis;
                        report.addSegment(seg, model);
                        builder.add(seg, report.report().total.seconds());
                        break;
                    case Pieces::Piece::kSegment: {
                        const apt::Segment& s = pieces->segments[segments++];
                        report.addSegment(s, model);
                        builder.add(s, report.report().total.seconds());
                        break;
                    }
                    case Pieces::Piece::kEvent:
                        report.addEvent(pieces->events[events++], model);
                        builder.pause(report.report().total.seconds());
                        break;
                    case Pieces::Piece::kWarning: {
                        const auto& w = pieces->warnings[warnings++];
                        report.addWarning(w.first, w.second);
                        break;
                    }
                    case Pieces::Piece::kError:
                        report.addModelError(pieces->errors[errors++]);
                        break;
                    }
                }
                report.endStatement();
                pieces->batchHome->push(std::move(pieces->batch));
                pieces->clear();
                spare.push(std::move(pieces));
            }
        } catch (const Stopped&) {
        } catch (const std::bad_alloc&) {
            outOfMemory = true;
            full.abort();
            spare.abort();
        }
        report.endStatement();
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

    // Readers of statements: as many as leave a core each for the
    // translation, the model, the tally and the compression.
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    std::vector<std::unique_ptr<Worker>> workers;
    SpareTexts spareTexts;
    for (unsigned i = 0; i < std::clamp(cores / 2, 1u, 4u); ++i) {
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
    // The tally's own state is kept off this thread's stack.
    auto tallyState = std::make_unique<Tally>(*out.model);
    Tally& tally = *tallyState;
    report::ReportBuilder& report = tally.report;
    ViewModelBuilder& builder = tally.builder;
    for (size_t k = 0; k < Tally::kQueued + 2; ++k) tally.spare.push(std::make_unique<Pieces>());
    tally.thread = std::thread(&Tally::run, &tally);
    PieceRecorder recorder;
    // An INC file translated with -W gives world positions already.
    apt::ToolpathOptions modelOptions;
    modelOptions.applyFrames = !(request.inc && request.options.worldCoordinates);
    apt::ToolpathBuilder model(recorder, modelOptions);
    size_t failedLine = 0;  // of the statement the model could not use
    size_t warningsSeen = 0;
    bool outOfMemory = false;
    try {
        // The chunks in order: worker 0, 1, ... in turn.
        for (size_t i = 0; !readerError; ++i) {
            Worker& w = *workers[i % workers.size()];
            BatchPtr batch;
            if (!w.read.pop(batch)) break;
            PiecesPtr pieces;
            if (!tally.spare.pop(pieces)) break;  // the tally ran out of memory
            recorder.pieces = pieces.get();
            for (size_t k = 0; k < batch->count; ++k) {
                const apt::Statement& statement = batch->statements[k];
                // The fields of a statement a few ahead: a worker wrote them,
                // so they come from another core's cache.
                if (k + 16 < batch->count) {
                    const char* st = reinterpret_cast<const char*>(&batch->statements[k + 16]);
                    __builtin_prefetch(st);
                    __builtin_prefetch(st + sizeof(apt::Statement) - 1);
                }
                if (k + 8 < batch->count) {
                    const apt::Statement& ahead = batch->statements[k + 8];
                    const char* f = reinterpret_cast<const char*>(ahead.fields.data());
                    for (size_t b = 0; b < ahead.fields.size() * sizeof(apt::Field); b += 64)
                        __builtin_prefetch(f + b);
                    __builtin_prefetch(ahead.major.data());
                }
                pieces->beginning = static_cast<uint32_t>(k + 1);
                pieces->beginningTools = model.summary().tools.size();
                const bool ok = model.add(statement);
                if (pieces->beginning) pieces->next(Pieces::Piece::kStatement);  // it made no piece
                const auto& warnings = model.summary().warnings;
                for (; warningsSeen < warnings.size(); ++warningsSeen) {
                    pieces->next(Pieces::Piece::kWarning);
                    pieces->warnings.emplace_back(warnings[warningsSeen], model.summary().warningLines[warningsSeen]);
                }
                if (ok) continue;
                // A finding of the report; the load goes on, and the message
                // names the first such statement.
                pieces->next(Pieces::Piece::kError);
                pieces->errors.push_back(*model.error());
                if (!failedLine) failedLine = statement.line;
            }
            if (batch->error) readerError = batch->error;
            // The text is kept here rather than on the tally, which has the
            // more work.
            out.text->append(batch->chunk, batch->lineEnds);
            spareTexts.give(std::move(batch->chunk));
            pieces->batch = std::move(batch);
            pieces->batchHome = &w.spare;
            tally.full.push(std::move(pieces));
        }
    } catch (const std::bad_alloc&) {
        outOfMemory = true;
    } catch (const Stopped&) {
        // The tally ran out of memory.
    }
    // The tally takes what it was given, and the batches go back.
    tally.full.close();
    tally.thread.join();
    std::string readFailure;
    for (const auto& w : workers) outOfMemory = outOfMemory || w->outOfMemory;
    if (outOfMemory || tally.outOfMemory) {
        readFailure = std::string(tools::text(tools::Text::OutOfMemory, tools::Language::Finnish));
    } else if (failedLine) {
        // The statement the model cannot use: the last finding of the
        // reading check, unless more came before it than are kept.
        const report::CheckResult& c = report.report().checks[report::kRead];
        auto f = std::find_if(c.findings.begin(), c.findings.end(),
                              [&](const report::Finding& x) { return x.line == failedLine; });
        readFailure = std::to_string(failedLine) + ": " +
                      (f != c.findings.end() ? f->message
                                             : std::string(tools::text(tools::Text::StatementUnusable, tools::Language::Finnish)));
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
    report.finish(model, readerError ? &*readerError : nullptr);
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
