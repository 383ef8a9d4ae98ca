// The context every record translation works in: the options, the modal
// state, the run state, the input, the writer, and the record in hand.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "apt/AptWriter.h"
#include "inc/Bytes.h"
#include "inc/IncStream.h"
#include "inc/Records.h"
#include "context/RecordError.h"
#include "context/Services.h"
#include "context/TranslationState.h"
#include "context/TranslatorOptions.h"

namespace zeftran {

struct RunContext {
    RunContext(const TranslatorOptions& o, ModalState& m, TranslationState& s, IncStream& i,
               AptWriter& w, MessageSink& msg)
        : options(o), modal(m), state(s), in(i), out(w), messages(msg) {}

    const TranslatorOptions& options;
    ModalState& modal;
    TranslationState& state;
    IncStream& in;
    AptWriter& out;
    MessageSink& messages;

    // The record being translated.
    int recordType = -1;
    int recordSize = 0;  // in 16-bit words
    uint64_t recordOffset = 0;

    std::optional<RecordError> error;

    // Records a malformed record; returns false for `return ctx.malformed(...)`.
    bool malformed(RecordFault what) {
        if (!error) error = RecordError{recordOffset, recordType, what};
        return false;
    }

    // A scratch text for a line that may go to the deferred output.
    std::string& line() {
        line_.clear();
        return line_;
    }
    // Emits the text, or appends it to the deferred output while deferring.
    void emitOrDefer(std::string_view text) {
        if (state.deferOutput)
            deferStatement(state.deferredOutput, text);
        else
            out.emitStatement(text);
    }

    // Reads the n payload bytes of the record in hand; false on a short read.
    [[gnu::always_inline]] bool readPayload(size_t n) {
        payload_ = in.readView(n, spill_.data());
        return payload_.size() == n;
    }
    // The payload read last; it stays valid until the next readPayload,
    // whatever the look-ahead reads meanwhile.
    ByteView payload() const { return payload_; }

private:
    std::array<uint8_t, kPayloadBuffer> spill_{};  // a payload across the window's end
    ByteView payload_;
    std::string line_;
};

}  // namespace zeftran
