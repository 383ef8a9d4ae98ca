// Runs the record loop over INC bytes in memory and returns the APT text.
#pragma once

#include <cstdio>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "IncBuilder.h"
#include "apt/AptWriter.h"
#include "inc/IncStream.h"
#include "engine/Translator.h"

namespace zeftran::test {

struct RecordingMessages : MessageSink {
    void showMessage(int id, std::string_view file, std::string_view detail) override {
        ids.push_back(id);
        files.emplace_back(file);
        details.emplace_back(detail);
    }
    std::vector<int> ids;
    std::vector<std::string> files;
    std::vector<std::string> details;
};

struct RunOutput {
    int result = 0;
    std::string text;                 // as written, CR LF line ends
    std::vector<std::string> lines;   // split at CR LF
    std::vector<int> messages;        // string ids shown
    std::optional<RecordError> error;
};

// Every switch on, with angle limits for the subdivided moves.
inline TranslatorOptions allOptions() {
    TranslatorOptions o;
    for (auto f : {&TranslatorOptions::worldCoordinates, &TranslatorOptions::outputMatrix,
                   &TranslatorOptions::toolVectors, &TranslatorOptions::quadrantMoves,
                   &TranslatorOptions::rowStatements, &TranslatorOptions::rapidLevels,
                   &TranslatorOptions::feedAfterRapid, &TranslatorOptions::toolPreselect,
                   &TranslatorOptions::operationInfo, &TranslatorOptions::toolInfo,
                   &TranslatorOptions::cviewInfo, &TranslatorOptions::eventOutput,
                   &TranslatorOptions::debugComments, &TranslatorOptions::latheRoughingCycle})
        o.*f = 1;
    o.feedAngleLimit = 10.0;
    o.rapidAngleLimit = 20.0;
    return o;
}

inline std::vector<std::string> splitCrLf(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (;;) {
        size_t p = text.find("\r\n", start);
        if (p == std::string::npos) {
            if (start < text.size()) lines.push_back(text.substr(start) + "<no CR LF>");
            break;
        }
        lines.push_back(text.substr(start, p - start));
        start = p + 2;
    }
    return lines;
}

inline RunOutput runBytes(const std::vector<uint8_t>& bytes, const TranslatorOptions& options = {},
                          ModalState* modalIn = nullptr) {
    ModalState localModal;
    ModalState& modal = modalIn ? *modalIn : localModal;
    auto in = IncStream::fromMemory(bytes);
    StringSink sink;
    AptWriter writer(sink);
    NullProgress progress;
    RecordingMessages messages;
    RunOutput r;
    r.result = runRecordLoop(options, modal, *in, writer, progress, messages, &r.error);
    writer.flush();
    r.text = sink.text;
    r.lines = splitCrLf(sink.text);
    r.messages = messages.ids;
    return r;
}

inline RunOutput run(const IncBuilder& b, const TranslatorOptions& options = {},
                     ModalState* modal = nullptr) {
    return runBytes(b.bytes, options, modal);
}

// The lines between the preamble (banner, PARTNO, UNITS) and END/FINI.
inline std::vector<std::string> body(const RunOutput& r) {
    std::vector<std::string> b = r.lines;
    if (b.size() >= 3) b.erase(b.begin(), b.begin() + 3);
    if (r.result == 0 && b.size() >= 2) b.resize(b.size() - 2);
    return b;
}

// "%.*lf" as the C library prints it: the oracle for expected numbers.
inline std::string fx(double v, int precision) {
    char buf[512];
    std::snprintf(buf, sizeof buf, "%.*lf", precision, v);
    return buf;
}

// The statements of the output, "$"-continued lines joined; with a prefix,
// only those that start with it.
inline std::vector<std::string> joinedStatements(const std::vector<std::string>& lines,
                                                 std::string_view prefix = {}) {
    std::vector<std::string> out;
    std::string joined;
    for (const std::string& line : lines) {
        if (!line.empty() && line.back() == '$') {
            joined += line.substr(0, line.size() - 1);
            continue;
        }
        joined += line;
        if (joined.starts_with(prefix)) out.push_back(joined);
        joined.clear();
    }
    return out;
}

// A run context over the records of a file, positioned behind its header,
// for calling translations and queries directly and looking at what they
// leave.
struct Harness {
    // With `path`, the stream reads the file there (holding the same bytes),
    // a window at a time, as a run reads it.
    explicit Harness(const IncBuilder& file = IncBuilder(), bool plainScans = false, const std::string& path = {})
        : bytes(file.bytes) {
        if (path.empty()) {
            in = IncStream::fromMemory(bytes);
        } else {
            std::error_code ec;
            in = IncStream::open(path, ec);
            if (!in) throw std::runtime_error("cannot open " + path + ": " + ec.message());
        }
        in->seekTo(94);
        state.lookAhead.plainScans = plainScans;
        ctx.emplace(options, modal, state, *in, writer, messages);
    }
    std::string output() {
        writer.flush();
        return sink.text;
    }
    LookAheadState& la() { return state.lookAhead; }

    std::vector<uint8_t> bytes;
    TranslatorOptions options;
    ModalState modal;
    TranslationState state;
    std::unique_ptr<IncStream> in;
    StringSink sink;
    AptWriter writer{sink};
    RecordingMessages messages;
    std::optional<RunContext> ctx;
};

}  // namespace zeftran::test
