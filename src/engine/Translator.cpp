// The translation run and the record loop.
#include "engine/Translator.h"

#include <array>

#include "inc/Bytes.h"
#include "engine/RecordDispatch.h"
#include "inc/Records.h"
#include "statements/PartInfo.h"

namespace zeftran {

namespace {

// Closes the progress display on every way out of the loop.
struct ProgressGuard {
    ProgressReporter& progress;
    ~ProgressGuard() { progress.Close(); }
};

// The count is tested first: the caller's array starts out as zeros, so after a short read the
// fields below would be compared against bytes that were not in the file.
bool headerValid(const std::array<uint8_t, kHeaderSize>& header, size_t got) {
    if (got != kHeaderSize) return false;
    ByteView h(header.data(), header.size());
    return h.u16(layout::kHeader.u16("mark")) == kFileMark &&
           h.u16(layout::kHeader.u16("version")) == kFormatVersion;
}

// Passes messages on and notes whether message 104 was among them.
class NotingMessages : public MessageSink {
public:
    // Keeps only a reference, so `next` has to outlive this object.
    explicit NotingMessages(MessageSink& next) : next_(next) {}
    void showMessage(int stringId, std::string_view file, std::string_view detail) override {
        // Noted before it is passed on, so the flag stands even if the next sink throws.
        if (stringId == 104) malformedReported = true;
        next_.showMessage(stringId, file, detail);
    }
    bool malformedReported = false;

private:
    MessageSink& next_;
};

}  // namespace

// Checks the header, writes the opening statements, then hands record after record to
// dispatchRecord until the stream ends. A malformed header or record leaves through `fail` with
// -1; a read failure leaves as an exception that translate catches.
int runRecordLoop(const TranslatorOptions& options, ModalState& modal, IncStream& in,
                  AptWriter& out, ProgressReporter& progress, MessageSink& messages,
                  std::optional<RecordError>* errorOut) {
    TranslationState state;
    modal.mcsMatrix = McsMatrix::identity();
    RunContext ctx(options, modal, state, in, out, messages);

    progress.Open();
    // Created after Open, so Close also follows when an exception leaves the loop.
    ProgressGuard guard{progress};
    progress.SetRange(0, static_cast<int64_t>(in.fileLength()));

    // Reads ctx.error at the time of the call, so the fault must be recorded with ctx.malformed
    // first. The output is flushed before message 104 is shown.
    auto fail = [&]() {
        if (errorOut) *errorOut = ctx.error;
        state.roughingCycle.reset();
        out.flush();
        std::string detail;
        if (ctx.error) detail = describeRecordError(*ctx.error);
        messages.showMessage(104, options.inputPath, detail);
        return -1;
    };

    std::array<uint8_t, kHeaderSize> header{};
    size_t got = in.readBytes(header.data(), header.size());
    if (!headerValid(header, got)) {
        // No record has been read yet: type -1 and offset 0 mark a fault of the header itself.
        ctx.recordType = -1;
        ctx.recordOffset = 0;
        if (got != kHeaderSize)
            ctx.malformed({RecordFault::Kind::HeaderShort});
        else
            ctx.malformed({RecordFault::Kind::HeaderMark});
        return fail();
    }

    out.emitFixed("$$ VELMARC INC to APT Translator $Revision: 161 $ ");
    // Comes before the PARTNO statement, which uses the returned number and looks at
    // state.partName.
    int32_t partNumber = readPartInfo(ctx);
    TextBuffer& s = out.pending();
    // A part name takes precedence; without one, a part number of 17 gives "PARTNO/17".
    if (!state.partName.empty()) {
        s += "PARTNO/";
        s += state.partName;
    } else {
        s += "PARTNO/";
        appendInt(s, partNumber);
    }
    out.writeStatement();
    out.emitStatement(modal.units == 1 ? "UNITS/MM" : "UNITS/INCH");

    // The type and size bytes are read together: fewer than two bytes left
    // is the end of the file, or a record without its size byte.
    for (;;) {
        // Taken before the framing bytes are read, so an error gives the offset of the type byte.
        const uint64_t recordStart = in.currentOffset();
        uint8_t framing[2];
        const size_t got = in.readBytes(framing, 2);
        if (got == 0) break;
        ctx.recordType = framing[0];
        ctx.recordOffset = recordStart;
        if (got < 2) {
            ctx.recordSize = -1;
            ctx.malformed(kSizeByteMissing);
            return fail();
        }
        // The size counts 16-bit words, not bytes: a size byte of 3 announces a payload of 6
        // bytes.
        ctx.recordSize = framing[1];
        // The translation reads the payload itself, so the next pass finds the following type byte
        // only if it consumed the whole record.
        if (!dispatchRecord(ctx, framing[0], framing[1])) return fail();
        progress.SetPosition(static_cast<int64_t>(in.currentOffset()));
    }

    // A file cut or grown by another program meanwhile: what was read is no
    // whole toolpath, so it does not end as one.
    if (in.changedSinceOpen()) [[unlikely]]
        throw InputError("input changed", inputChangedError());

    out.emitFixed("END");
    out.emitFixed("FINI");
    state.roughingCycle.reset();
    out.flush();
    return 0;
}

RunResult translate(const TranslatorOptions& options, ModalState& modal,
                    ProgressReporter& progress, MessageSink& messages) {
    RunResult r;
    std::error_code ec;
    auto in = IncStream::open(options.inputPath, ec);
    if (!in) {
        r.result = -1;
        r.openFailure = OpenFailure{OpenFailure::Input, options.inputPath, ec};
        return r;
    }
    // Tested while only the input is open; opening the output comes after it.
    if (in->isFile(options.outputPath)) {
        r.result = -1;
        r.openFailure = OpenFailure{OpenFailure::SameFile, options.outputPath, {}};
        return r;
    }
    files::FileError refused;
    auto file = FileSink::open(options.outputPath,
                               options.writeInPlace ? files::InPlace::Allow : files::InPlace::Refuse, refused);
    if (!file) {
        r.result = -1;
        const OpenFailure::Kind kind = refused.kind == files::FileError::NoTemporary ? OpenFailure::NoTemporary
                                       : refused.kind == files::FileError::NoRename  ? OpenFailure::NoRename
                                                                                     : OpenFailure::Output;
        r.openFailure = OpenFailure{kind, options.outputPath, refused.code};
        return r;
    }
    NotingMessages noting(messages);
    {
        // The inner scope ends the writer before the file it writes to is closed below.
        AptWriter writer(*file);
        try {
            r.result = runRecordLoop(options, modal, *in, writer, progress, noting, &r.recordError);
        } catch (const InputError& e) {
            // Every statement translated before the failure is kept.
            writer.flush();
            // The loop threw before its result was assigned, and the default 0 would report
            // success.
            r.result = -1;
            r.readFailure = e.code;
        }
    }
    r.malformedReported = noting.malformedReported;
    in.reset();
    // Also reached with a result of -1, so a partial translation is still put in place. Exceptions
    // other than InputError skip this call.
    file->close();
    return r;
}

}  // namespace zeftran
