// Writes the large INC files of the benchmark suite: a 3-axis milling
// program, a five-axis program, a text-heavy file, a file that makes the
// look-ahead queries search far ahead, and crafted files in which the scans'
// framing and the record loop's part before every record that asks. The files
// are deterministic for a given kind and size.
//
//   zeftran-bench-gen KIND SIZE FILE
//   KIND: axis3 | axis5 | text | lookahead (SIZE in MB)
//         hidden-changes | hidden-definitions | hidden-cycles | hidden-texts |
//         far-cycles | hidden-runs | hidden-short-runs (SIZE in thousands of
//         asking records)
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "IncBuilder.h"

namespace {

using zeftran::Payload;

constexpr double kPi = 3.14159265358979323846;
constexpr uint64_t kMovesPerTool = 200000;

// Streams records to the file in large writes.
class IncFile {
public:
    explicit IncFile(const char* path) : f_(std::fopen(path, "wb")) {
        if (!f_) {
            std::perror(path);
            std::exit(1);
        }
        buf_.reserve(kChunk + 1024);
        Payload header;
        header.u16(59111).u16(302).padTo(94);
        append(header.bytes);
    }
    ~IncFile() {
        flush();
        if (std::fclose(f_) != 0) {
            std::perror("close");
            std::exit(1);
        }
    }
    void record(uint8_t type, const Payload& p) {
        const uint8_t framing[2] = {type, static_cast<uint8_t>(p.bytes.size() / 2)};
        buf_.insert(buf_.end(), framing, framing + 2);
        written_ += 2;
        append(p.bytes);
    }
    // A record without payload.
    void bare(uint8_t type) { record(type, Payload{}); }
    // The type and size bytes alone, whatever the size says.
    void framing(uint8_t type, uint8_t size) {
        Payload p;
        p.u8(type).u8(size);
        append(p.bytes);
    }
    uint64_t size() const { return written_; }

private:
    static constexpr size_t kChunk = 1 << 20;
    void append(const std::vector<uint8_t>& b) {
        buf_.insert(buf_.end(), b.begin(), b.end());
        written_ += b.size();
        if (buf_.size() >= kChunk) flush();
    }
    void flush() {
        if (!buf_.empty() && std::fwrite(buf_.data(), 1, buf_.size(), f_) != buf_.size()) {
            std::perror("write");
            std::exit(1);
        }
        buf_.clear();
    }
    std::FILE* f_;
    std::vector<uint8_t> buf_;
    uint64_t written_ = 0;
};

// Little-endian fields of a fixed-size record.
class Fixed {
public:
    explicit Fixed(size_t size) { p_.bytes.assign(size, 0); }
    Fixed& s32(size_t off, int32_t v) { return put(off, static_cast<uint32_t>(v), 4); }
    Fixed& f64(size_t off, double v) { return put(off, std::bit_cast<uint64_t>(v), 8); }
    Fixed& text(size_t off, std::string_view t) {
        std::memcpy(p_.bytes.data() + off, t.data(), t.size());
        return *this;
    }
    const Payload& payload() const { return p_; }

private:
    Fixed& put(size_t off, uint64_t v, int n) {
        for (int i = 0; i < n; ++i) p_.bytes[off + i] = static_cast<uint8_t>(v >> (8 * i));
        return *this;
    }
    Payload p_;
};

Payload toolDefinition(int32_t library, double radius, double corner, std::string_view text) {
    Fixed r(196);
    r.s32(0, 0).s32(4, library).text(8, text).s32(48, 7).s32(60, 4).f64(76, corner).f64(84, radius);
    return r.payload();
}

Payload toolChange(int32_t tool, int32_t offset, int32_t speed, double length) {
    Fixed r(196);
    r.s32(44, 1).s32(48, 4711).s32(60, tool).s32(64, tool).s32(68, offset).s32(72, tool);
    r.s32(76, 3).s32(80, speed).s32(92, 1).f64(112, 0.0).f64(120, length);
    return r.payload();
}

Payload oneFloat(float v) {
    Payload p;
    p.f32(v);
    return p;
}

Payload operation(int32_t code) {
    Payload p;
    p.s32(code);
    return p;
}

// A tool path wandering over a 300 x 300 mm part: small steps computed in
// float, so the coordinates carry arbitrary binary fractions.
struct Walker {
    std::mt19937_64 rng{12345};
    float x = 0.0f, y = 0.0f, z = 5.0f, heading = 0.0f;
    double uniform() { return std::uniform_real_distribution<double>(0.0, 1.0)(rng); }
    void step() {
        heading += static_cast<float>((uniform() - 0.5) * 0.6);
        const float len = static_cast<float>(0.05 + 1.5 * uniform());
        x += len * std::cos(heading);
        y += len * std::sin(heading);
        if (std::fabs(x) > 150.0f) heading = static_cast<float>(kPi) - heading, x = std::copysign(150.0f, x);
        if (std::fabs(y) > 150.0f) heading = -heading, y = std::copysign(150.0f, y);
        z += static_cast<float>((uniform() - 0.5) * 0.02);
    }
};

void toolBlock(IncFile& f, int32_t tool, int32_t offset) {
    f.record(8, toolDefinition(100 + tool, 5.0 + tool, tool % 3 == 0 ? 0.0 : 1.0,
                               "BENCH END MILL"));
    f.record(199, toolChange(tool, offset, 6000 + 10 * tool, 80.0 + tool));
    f.record(204, oneFloat(1200.0f + static_cast<float>(tool)));
    f.record(205, oneFloat(300.0f));
}

void axis3(IncFile& f, uint64_t target) {
    Walker w;
    int32_t tool = 0;
    float lastX = 0.0f, lastY = 0.0f, lastZ = 0.0f;  // the position the last move wrote
    for (uint64_t moves = 0; f.size() < target; ++moves) {
        if (moves % kMovesPerTool == 0) {
            toolBlock(f, ++tool, 1);
            f.record(243, operation(3));
        }
        w.step();
        const double r = w.uniform();
        if (r < 0.04) {
            Payload p;
            p.f32s({w.x, w.y, w.z + 10.0f});
            f.record(0, p);
            lastX = w.x, lastY = w.y, lastZ = w.z + 10.0f;
        } else if (r < 0.12 && moves > 0) {
            // An arc from the last position about a centre beside it, in its
            // plane, ending a little further round: both ends on the circle.
            const float radius = static_cast<float>(2.0 + 10.0 * w.uniform());
            const float cx = lastX - radius, cy = lastY;
            const float a = static_cast<float>(0.2 + w.uniform());
            const float ex = cx + radius * std::cos(a), ey = cy + radius * std::sin(a);
            Payload p;
            p.f32s({cx, cy, lastZ, 0.0f, 0.0f, 1.0f, ex, ey, lastZ, radius});
            f.record(r < 0.08 ? 2 : 3, p);
            w.x = lastX = ex;
            w.y = lastY = ey;
            w.z = lastZ;
        } else {
            Payload p;
            p.f32s({w.x, w.y, w.z});
            f.record(1, p);
            lastX = w.x, lastY = w.y, lastZ = w.z;
        }
    }
}

void axis5(IncFile& f, uint64_t target) {
    Walker w;
    int32_t tool = 0;
    double tilt = 0.3, turn = 0.0;
    f.bare(202);
    for (uint64_t moves = 0; f.size() < target; ++moves) {
        if (moves % kMovesPerTool == 0) {
            toolBlock(f, ++tool, 1);
            f.record(243, operation(7));
        }
        w.step();
        // The tool axis turns a few degrees per point.
        turn += (2.0 + 3.0 * w.uniform()) * kPi / 180.0;
        tilt = std::clamp(tilt + (w.uniform() - 0.5) * 0.05, 0.0, 0.7);
        const float i = static_cast<float>(std::sin(tilt) * std::cos(turn));
        const float j = static_cast<float>(std::sin(tilt) * std::sin(turn));
        const float k = static_cast<float>(std::cos(tilt));
        const double r = w.uniform();
        Payload p;
        if (r < 0.03) {
            p.f32s({w.x, w.y, w.z + 10.0f, i, j, k});
            f.record(100, p);
        } else if (r < 0.13) {
            const float n = std::sqrt(0.5f);
            p.f32s({w.x, w.y, w.z, i, j, k, n * static_cast<float>(std::cos(turn)), 0.0f, n});
            f.record(115, p);
        } else {
            p.f32s({w.x, w.y, w.z, i, j, k});
            f.record(101, p);
        }
    }
}

void textHeavy(IncFile& f, uint64_t target) {
    static constexpr std::string_view kWords[] = {
        "ROUGHING", "POCKET", "CONTOUR", "DEPTH", "STEPOVER", "TOOL", "CHECK", "SURFACE",
        "TOLERANCE", "0.01", "12.5", "FINISH", "CORNER", "REST", "MATERIAL", "Z-LEVEL", "SPIRAL"};
    std::mt19937_64 rng(777);
    toolBlock(f, 1, 1);
    while (f.size() < target) {
        std::string text;
        const size_t want = 10 + rng() % 140;  // some beyond 72 columns
        while (text.size() < want) {
            if (!text.empty()) text += rng() % 4 == 0 ? ", " : " ";
            text += kWords[rng() % std::size(kWords)];
        }
        Payload p;
        p.text(text).u8(0);
        p.padTo((p.bytes.size() + 1) & ~size_t{1});
        f.record(rng() % 3 == 0 ? 210 : 211, p);
    }
}

// Operation markers asking for a drilling cycle that never comes, thickness
// records whose companions never come, and tool changes to one tool number
// (with changing offsets, so each is a change and preselects the next tool).
void lookahead(IncFile& f, uint64_t target) {
    Walker w;
    constexpr int kMovesPerGroup = 1000;
    toolBlock(f, 1, 1);
    for (int32_t group = 0; f.size() < target; ++group) {
        f.record(243, operation(5));
        for (int i = 0; i < kMovesPerGroup / 2; ++i) {
            w.step();
            Payload p;
            p.f32s({w.x, w.y, w.z});
            f.record(1, p);
        }
        Payload thick;
        thick.f64(0.5 + 0.001 * group);
        f.record(59, thick);
        for (int i = 0; i < kMovesPerGroup / 2; ++i) {
            w.step();
            Payload p;
            p.f32s({w.x, w.y, w.z});
            f.record(1, p);
        }
        f.record(199, toolChange(1, 1 + group % 2, 6000, 80.0));
    }
}

// A "none read" record with a size of one word and no payload: the record
// loop goes on at the next record, the scans take that record's header for
// the payload and read its payload as records. The records below keep their
// payloads zero where the scans read them, so that the scans stay in that
// framing and never see the records that the loop sees.
void apart(IncFile& f) { f.framing(130, 1); }

// Tool changes to ever other tools, each behind such a record: the next-tool
// scan of each (-P) and its texts scan meet none of them.
void hiddenChanges(IncFile& f, uint64_t count) {
    for (uint64_t i = 0; i < count; ++i) {
        apart(f);
        Fixed r(196);
        r.s32(60, 20 + static_cast<int32_t>(i % 40));
        f.record(199, r.payload());
    }
}

// Tool definitions of ever other library numbers, each followed by such a
// record, and no tool change: the units scan of each reads to the end.
void hiddenDefinitions(IncFile& f, uint64_t count) {
    for (uint64_t i = 0; i < count; ++i) {
        Fixed r(196);
        r.s32(4, 20 + static_cast<int32_t>(i % 150));
        f.record(8, r.payload());
        apart(f);
    }
}

// Drilling operation markers whose cycle (-OP) never comes, each followed by
// such a record and a move.
void hiddenCycles(IncFile& f, uint64_t count) {
    for (uint64_t i = 0; i < count; ++i) {
        f.record(243, operation(5));
        apart(f);
        Payload p;
        p.f32s({0.0f, 0.0f, 0.0f});
        f.record(1, p);
    }
}

// The same markers with the cycle they ask about at the end of the file,
// where both framings read it: every marker's scan looks that far.
void farCycles(IncFile& f, uint64_t count) {
    hiddenCycles(f, count);
    Payload p;
    p.u16(81).padTo(72);
    f.record(83, p);
}

// Tool changes that keep the tool, each behind such a record: only the texts
// scan runs, and it meets no record that ends it.
void hiddenTexts(IncFile& f, uint64_t count) {
    for (uint64_t i = 0; i < count; ++i) {
        apart(f);
        Fixed r(196);
        r.s32(60, 20);
        f.record(199, r.payload());
    }
}

// Tool changes to three tools in turn, each behind such a record, whose
// payloads the scans read as a tool change to the first of the three (-P):
// the scans see one long run of changes to that tool, which the next-tool
// scan of each change to it passes to the end. The scans' record 201 is
// whole (18 words) or short (4 words: it carries the tool number but does
// not fill the buffer, so that what a walk passing it leaves in the buffer
// hangs on the records passed before).
void hiddenRuns(IncFile& f, uint64_t count, int32_t scanWords) {
    for (uint64_t i = 0; i < count; ++i) {
        apart(f);
        Fixed r(196);
        r.s32(0, 201 | scanWords << 8);  // the scans' record 201
        r.s32(8, 20);                    // its tool number, at offset 6 of its payload
        r.s32(60, 20 + static_cast<int32_t>(i % 3));
        f.record(199, r.payload());
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s KIND SIZE FILE\n", argv[0]);
        return 2;
    }
    const std::string kind = argv[1];
    const uint64_t size = std::strtoull(argv[2], nullptr, 10);
    const uint64_t target = size * 1000000;
    IncFile f(argv[3]);
    if (kind == "hidden-changes")
        hiddenChanges(f, size * 1000);
    else if (kind == "hidden-definitions")
        hiddenDefinitions(f, size * 1000);
    else if (kind == "hidden-cycles")
        hiddenCycles(f, size * 1000);
    else if (kind == "far-cycles")
        farCycles(f, size * 1000);
    else if (kind == "hidden-texts")
        hiddenTexts(f, size * 1000);
    else if (kind == "hidden-runs")
        hiddenRuns(f, size * 1000, 18);
    else if (kind == "hidden-short-runs")
        hiddenRuns(f, size * 1000, 4);
    else if (kind == "axis3")
        axis3(f, target);
    else if (kind == "axis5")
        axis5(f, target);
    else if (kind == "text")
        textHeavy(f, target);
    else if (kind == "lookahead")
        lookahead(f, target);
    else {
        std::fprintf(stderr, "unknown kind %s\n", kind.c_str());
        return 2;
    }
    return 0;
}
