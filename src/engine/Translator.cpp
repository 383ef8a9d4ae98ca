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

namespace {

// What the part-info scan found, and where it stopped.
struct PartInfoScan {
    bool found = false;  // a tool change was read whole
    int32_t units = 0;
    int32_t partNumber = 0;
    uint64_t stop = 0;                // offset of the record the scan ended at
    uint64_t divergence = kNoOffset;  // first "none read" record with a size
};

// Scans from the current offset to the first tool change, taking part names
// on the way when `partName` is given; returns to the offset it started at.
PartInfoScan scanPartInfo(IncStream& in, std::string* partName) {
    const uint64_t start = in.currentOffset();
    std::array<uint8_t, kPayloadBuffer> buf{};
    PartInfoScan r;
    for (;;) {
        r.stop = in.currentOffset();
        int type = in.readByte();
        if (type < 0) break;
        int size = in.readByte();
        if (size < 0) break;
        // There the record loop frames the file differently from the scan.
        if (r.divergence == kNoOffset && size != 0 && recordInfo(type).rule == SizeRule::NoneRead)
            r.divergence = r.stop;
        const size_t n = static_cast<size_t>(size) * 2;
        if (type == 244 || type == 199 || type == 201) {
            // The payload lands in a zeroed buffer so that a short layout reads zero beyond it.
            buf.fill(0);
            if (in.readBytes(buf.data(), n) != n) break;
            if (type == 244) {
                if (partName) partName->assign(ByteView(buf.data(), n).text());
                continue;
            }
            ByteView p(buf.data(), buf.size());
            r.found = true;
            r.units = type == 201 ? (p.u16(32) >> 2) & 1 : p.s32(44) & 1;
            r.partNumber = type == 201 ? p.s16(0) : p.s32(48);
            break;
        }
        in.skipBytes(n);
    }
    in.seekTo(start);
    return r;
}

}  // namespace

int32_t readPartInfo(IncStream& in, std::string& partName, int32_t& units) {
    const PartInfoScan r = scanPartInfo(in, &partName);
    if (!r.found) return 0;
    units = r.units;
    return r.partNumber;
}

void readUnitsAhead(RunContext& ctx) {
    PartInfoMemo& memo = ctx.state.partInfo;
    const uint64_t start = ctx.in.currentOffset();
    if (ctx.state.lookAhead.plainScans || !memo.span.covers(start)) {
        const PartInfoScan r = scanPartInfo(ctx.in, nullptr);
        memo.span = {true, start, r.divergence < r.stop ? r.divergence : r.stop};
        memo.found = r.found;
        memo.units = r.units;
    }
    if (memo.found) ctx.modal.units = memo.units;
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
    TextBuffer& s = out.pending();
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
