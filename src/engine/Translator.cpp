// The translation run and the record loop.
#include "engine/Translator.h"

#include <array>

#include "engine/Bytes.h"
#include "engine/RecordDispatch.h"
#include "engine/Records.h"
#include "resources/StringTable.h"

namespace zeftran {

namespace {

// Closes the progress display on every way out of the loop.
struct ProgressGuard {
    ProgressReporter& progress;
    ~ProgressGuard() { progress.Close(); }
};

bool headerValid(const std::array<uint8_t, kHeaderSize>& header, size_t got) {
    if (got != kHeaderSize) return false;
    ByteView h(header.data(), header.size());
    return h.u16(0) == kFileMark && h.u16(2) == kFormatVersion;
}

}  // namespace

int32_t readPartInfo(IncStream& in, std::string& partName, int32_t& units) {
    const uint64_t start = in.currentOffset();
    std::array<uint8_t, kPayloadBuffer> buf{};
    for (;;) {
        int type = in.readByte();
        if (type < 0) break;
        int size = in.readByte();
        if (size < 0) break;
        const size_t n = static_cast<size_t>(size) * 2;
        if (type == 244 || type == 199 || type == 201) {
            // The payload lands in a zeroed buffer so that a short layout reads zero beyond it.
            buf.fill(0);
            if (in.readBytes(buf.data(), n) != n) break;
            ByteView p(buf.data(), buf.size());
            if (type == 244) {
                partName.assign(ByteView(buf.data(), n).text());
                continue;
            }
            in.seekTo(start);
            if (type == 201) {
                units = (p.u16(32) >> 2) & 1;
                return p.s16(0);
            }
            units = p.s32(44) & 1;
            return p.s32(48);
        }
        in.skipBytes(n);
    }
    in.seekTo(start);
    return 0;
}

void readUnitsAhead(RunContext& ctx) {
    IncStream& in = ctx.in;
    PartInfoMemo& memo = ctx.state.partInfo;
    const uint64_t start = in.currentOffset();
    if (!ctx.state.lookAhead.plainScans && memo.span.covers(start)) {
        if (memo.found) ctx.modal.units = memo.units;
        return;
    }
    // The scan of readPartInfo, noting where it stops and where the record
    // loop would frame the file differently (a "none read" type with a size).
    std::array<uint8_t, kPayloadBuffer> buf{};
    uint64_t divergence = kNoOffset;
    uint64_t stop = start;
    bool found = false;
    int32_t units = 0;
    for (;;) {
        stop = in.currentOffset();
        int type = in.readByte();
        if (type < 0) break;
        int size = in.readByte();
        if (size < 0) break;
        if (divergence == kNoOffset && size != 0 && recordInfo(type).rule == SizeRule::NoneRead)
            divergence = stop;
        const size_t n = static_cast<size_t>(size) * 2;
        if (type == 244 || type == 199 || type == 201) {
            buf.fill(0);
            if (in.readBytes(buf.data(), n) != n) break;
            if (type == 244) continue;
            ByteView p(buf.data(), buf.size());
            units = type == 201 ? (p.u16(32) >> 2) & 1 : p.s32(44) & 1;
            found = true;
            break;
        }
        in.skipBytes(n);
    }
    in.seekTo(start);
    if (found) ctx.modal.units = units;
    memo.span = {true, start, divergence < stop ? divergence : stop};
    memo.found = found;
    memo.units = units;
}

int peekRecordType(IncStream& in) {
    const uint64_t start = in.currentOffset();
    int b = in.readByte();
    if (b < 0) return -1;
    in.seekTo(start);
    return b;
}

int runRecordLoop(const TranslatorOptions& options, ModalState& modal, IncStream& in,
                  AptWriter& out, ProgressReporter& progress, MessageSink& messages,
                  std::optional<RecordError>* errorOut) {
    TranslationState state;
    modal.mcsMatrix = McsMatrix::identity();
    RunContext ctx(options, modal, state, in, out, messages);

    progress.Open();
    ProgressGuard guard{progress};
    progress.SetRange(0, static_cast<int64_t>(in.fileLength()));

    auto fail = [&]() {
        if (errorOut) *errorOut = ctx.error;
        state.roughingCycle.reset();
        out.flush();
        std::string detail;
        if (ctx.error) detail = describeRecordError(*ctx.error);
        messages.showMessage(104, detail);
        return -1;
    };

    std::array<uint8_t, kHeaderSize> header{};
    size_t got = in.readBytes(header.data(), header.size());
    if (!headerValid(header, got)) {
        ctx.recordType = -1;
        ctx.recordOffset = 0;
        if (got != kHeaderSize)
            ctx.malformed("otsikko on lyhyempi kuin 94 tavua");
        else
            ctx.malformed("otsikon tunniste tai versio on väärä");
        return fail();
    }

    out.emitStatement("$$ VELMARC INC to APT Translator $Revision: 161 $ ");
    int32_t partNumber = readPartInfo(in, state.partName, modal.units);
    std::string& s = out.pending();
    if (!state.partName.empty()) {
        s += "PARTNO/";
        s += state.partName;
    } else {
        s += "PARTNO/";
        appendInt(s, partNumber);
    }
    out.writeStatement();
    out.emitStatement(modal.units == 1 ? "UNITS/MM" : "UNITS/INCH");

    uint64_t recordStart = in.currentOffset();
    int type = in.readByte();
    while (type >= 0) {
        ctx.recordType = type;
        ctx.recordOffset = recordStart;
        int size = in.readByte();
        if (size < 0) {
            ctx.recordSize = -1;
            ctx.malformed("tietueen koko puuttuu");
            return fail();
        }
        ctx.recordSize = size;
        if (!dispatchRecord(ctx, type, size)) return fail();
        progress.SetPosition(static_cast<int64_t>(in.currentOffset()));
        recordStart = in.currentOffset();
        type = in.readByte();
    }

    out.emitStatement("END");
    out.emitStatement("FINI");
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
        r.openFailure = OpenFailure{true, options.inputPath, ec};
        return r;
    }
    auto file = FileSink::open(options.outputPath, ec);
    if (!file) {
        r.result = -1;
        r.openFailure = OpenFailure{false, options.outputPath, ec};
        return r;
    }
    {
        AptWriter writer(*file);
        r.result = runRecordLoop(options, modal, *in, writer, progress, messages, &r.recordError);
    }
    in.reset();
    file->close();
    return r;
}

std::string describeRecordError(const RecordError& e) {
    std::string s;
    if (e.type < 0) {
        s = "otsikko: ";
    } else {
        s = "tietue ";
        appendInt(s, e.type);
        s += " (offset ";
        appendInt(s, static_cast<int64_t>(e.offset));
        s += "): ";
    }
    s += e.what;
    return s;
}

}  // namespace zeftran
