// Fuzz target: the APT reader over arbitrary bytes. The text read where it
// lies in memory, read through a source of large blocks, and read through a
// source that hands it over in odd chunks (sizes chosen from the input) must
// give the same statements, field by field, and end alike: at the end of the
// text with every byte read, or with the same error on the same line.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "FuzzInput.h"
#include "toolpath/AptReader.h"

namespace {

using namespace zeftran;

constexpr const char* kTarget = "apt_reader_fuzzer";

// Hands out the text in chunks of the sizes given, in turn.
class ChunkSource : public apt::ByteSource {
public:
    ChunkSource(std::string_view text, std::vector<size_t> chunks) : text_(text), chunks_(std::move(chunks)) {}
    size_t read(char* buffer, size_t n) override {
        const size_t k = std::min(std::min(n, chunks_[turn_++ % chunks_.size()]), text_.size() - pos_);
        std::memcpy(buffer, text_.data() + pos_, k);
        pos_ += k;
        return k;
    }

private:
    std::string_view text_;
    std::vector<size_t> chunks_;
    size_t pos_ = 0, turn_ = 0;
};

// One statement as a value, to compare after the reader has moved on.
struct Read {
    size_t line, lastLine;
    std::string text, major, minor, comment;
    bool isComment, hasSlash;
    struct Field {
        std::string text;
        bool isNumber;
        double number;
    };
    std::vector<Field> fields;

    explicit Read(const apt::Statement& s)
        : line(s.line), lastLine(s.lastLine), text(s.text), major(s.major), minor(s.minor), comment(s.comment),
          isComment(s.isComment), hasSlash(s.hasSlash) {
        for (const apt::Field& f : s.fields) fields.push_back({std::string(f.text), f.isNumber, f.number});
    }
    bool operator==(const Read& o) const {
        if (line != o.line || lastLine != o.lastLine || text != o.text || major != o.major || minor != o.minor ||
            comment != o.comment || isComment != o.isComment || hasSlash != o.hasSlash ||
            fields.size() != o.fields.size())
            return false;
        for (size_t i = 0; i < fields.size(); ++i) {
            const Field &a = fields[i], &b = o.fields[i];
            if (a.text != b.text || a.isNumber != b.isNumber) return false;
            if (a.isNumber && !(a.number == b.number || (std::isnan(a.number) && std::isnan(b.number))))
                return false;
        }
        return true;
    }
};

struct Outcome {
    std::vector<Read> statements;
    bool failed = false;
    size_t errorLine = 0;
    std::string errorMessage;
    uint64_t bytesRead = 0;
};

Outcome readAll(apt::StatementReader& reader) {
    Outcome o;
    apt::Statement s;
    while (reader.next(s)) {
        if (s.text.size() > apt::StatementReader::kMaxStatement)
            fuzz::propertyFailed(kTarget, "a statement beyond the length limit was read");
        o.statements.emplace_back(s);
    }
    if (const apt::ReadError* e = reader.error()) {
        o.failed = true;
        o.errorLine = e->line;
        o.errorMessage = e->message;
    }
    o.bytesRead = reader.bytesRead();
    return o;
}

void compare(const Outcome& whole, const Outcome& other, size_t size, const char* how) {
    const size_t n = std::min(whole.statements.size(), other.statements.size());
    for (size_t i = 0; i < n; ++i)
        if (!(whole.statements[i] == other.statements[i]))
            fuzz::propertyFailed(kTarget, how, "a statement differs: " + whole.statements[i].text);
    if (whole.statements.size() != other.statements.size())
        fuzz::propertyFailed(kTarget, how, "another number of statements");
    if (whole.failed != other.failed || whole.errorLine != other.errorLine ||
        whole.errorMessage != other.errorMessage)
        fuzz::propertyFailed(kTarget, how, "another ending: " + whole.errorMessage + " / " + other.errorMessage);
    if (!other.failed && other.bytesRead != size) fuzz::propertyFailed(kTarget, how, "not every byte was read");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    fuzz::Choices choose(fuzz::inputHash(data, size));
    static constexpr size_t kSizes[] = {1, 2, 3, 5, 7, 13, 64, 71, 72, 73, 4093, 65536};
    std::vector<size_t> chunks;
    for (unsigned i = 0, n = 1 + choose.take(4); i < n; ++i) chunks.push_back(kSizes[choose.take(std::size(kSizes))]);

    apt::StatementReader inPlace(text);
    const Outcome whole = readAll(inPlace);

    apt::MemorySource blocks(text);
    apt::StatementReader blockReader(blocks);
    compare(whole, readAll(blockReader), size, "read in blocks, the text reads otherwise");

    ChunkSource pieces(text, chunks);
    apt::StatementReader chunkReader(pieces);
    compare(whole, readAll(chunkReader), size, "read in odd chunks, the text reads otherwise");
    return 0;
}
