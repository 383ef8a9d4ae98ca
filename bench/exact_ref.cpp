// The single-core limit of exact output: maps the INC file, frames its
// records in one loop and writes, for every move, the GOTO statement that
// zeftran writes at the default settings (precisions 6 and 10, tool axes
// normalised, lines wrapped at 72 columns, CR LF), byte for byte, and
// nothing else. Numbers are rounded from the float's significand in integer
// arithmetic and written with a table of digit triples straight into one
// 1 MiB output block.
//
//   zeftran-bench-exact IN.inc OUT.apt
//
// Its output equals the GOTO lines of zeftran's (a GOTO line and the lines
// that continue it); bench/run.sh checks that.
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr uint64_t kPow10[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000,
                               100000000, 1000000000, 10000000000ull};

// Three zero-padded digits of 0 to 999 in the low bytes of a word.
struct Triples {
    uint32_t t[1000];
};
constexpr Triples kTriples = [] {
    Triples r{};
    for (uint32_t i = 0; i < 1000; ++i)
        r.t[i] = (i / 100 + 48) | ((i / 10 % 10 + 48) << 8) | ((i % 10 + 48) << 16);
    return r;
}();

[[gnu::noinline, gnu::cold]] char* fallback(char* p, float v, int precision) {
    return p + std::snprintf(p, 64, "%.*f", precision, static_cast<double>(v));
}

constexpr uint64_t kPow5[] = {1, 5, 25, 125, 625, 3125, 15625, 78125, 390625, 1953125, 9765625};

// "%.Pf" of a float below 1000, P a multiple of 3 plus at most one, P <= 10
// (others go to snprintf). The float is m·2^(e-150) with m < 2^24, so v·10^P
// = m·5^P / 2^(150-P-e), where m·5^P < 2^48 and, below 1024, e <= 136: the
// integer shifted right with the bits dropped rounded half to even gives the
// digits printf prints. Stores run up to 3 bytes past the text.
template <int P>
[[gnu::always_inline]] inline char* fixed(char* p, float v) {
    const uint32_t bits = std::bit_cast<uint32_t>(v);
    const int exponent = static_cast<int>(bits >> 23 & 0xff);
    if (exponent > 136) [[unlikely]]  // 1024 or more, or not finite
        return fallback(p, v, P);
    const int drop = 150 - P - exponent;  // at least 4
    uint64_t n = 0;  // also for subnormals, below 10^-37
    if (drop < 64 && exponent != 0) {
        const uint64_t product = ((bits & 0x7fffff) | 0x800000) * kPow5[P];
        n = (product + ((uint64_t{1} << (drop - 1)) - 1) + (product >> drop & 1)) >> drop;
    }
    *p = '-';
    p += bits >> 31;
    const uint64_t integer = static_cast<uint64_t>(n) / kPow10[P];
    uint64_t fraction = static_cast<uint64_t>(n) - integer * kPow10[P];
    if (integer >= 1000) [[unlikely]]
        return fallback(p - (bits >> 31), v, P);
    const uint32_t t = kTriples.t[integer];
    const int skip = integer >= 100 ? 0 : integer >= 10 ? 1 : 2;
    const uint32_t lead = t >> (8 * skip);
    std::memcpy(p, &lead, 4);
    p += 3 - skip;
    *p++ = '.';
    uint32_t groups[P / 3];  // each from the fraction alone, not from the one before
    for (int i = 0; i < P / 3; ++i) groups[i] = kTriples.t[fraction / kPow10[P - P % 3 - 3 - 3 * i] % 1000];
    fraction /= kPow10[P - P % 3];
    if constexpr (P % 3 == 1) *p++ = static_cast<char>('0' + fraction);
    for (uint32_t g : groups) {  // left to right: each store's fourth byte is overwritten
        std::memcpy(p, &g, 4);
        p += 3;
    }
    return p;
}

// A float vector scaled to length 1 as zeftran scales a tool axis.
void normalise(float (&v)[3]) {
    const float squared = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
    const float length = static_cast<float>(std::sqrt(static_cast<double>(squared)));
    if (!(length >= 1e-4f)) return;
    const float factor = 1.0f / length;
    for (float& c : v) c *= factor;
}

class Output {
public:
    explicit Output(int fd) : fd_(fd) {}
    char* at() { return p_; }
    // Ends the statement that starts at `start` and ends at `end`.
    void endStatement(char* start, char* end) {
        if (end - start > 72) [[unlikely]]
            end = wrap(start, end);
        std::memcpy(end, "\r\n", 2);
        p_ = end + 2;
        if (p_ - buf_ >= static_cast<ptrdiff_t>(kFlushAt)) flush();
    }
    void flush() {
        for (const char* q = buf_; q < p_;) {
            const ssize_t n = ::write(fd_, q, static_cast<size_t>(p_ - q));
            if (n <= 0) {
                std::perror("write");
                _exit(1);
            }
            q += n;
        }
        p_ = buf_;
    }

private:
    // Cuts after the last comma within 71 characters, "$" CR LF after each cut.
    static char* wrap(char* start, char* end) {
        char text[512];
        const size_t n = static_cast<size_t>(end - start);
        std::memcpy(text, start, n);
        const char* s = text;
        const char* e = text + n;
        char* o = start;
        while (e - s > 72) {
            size_t cut = 71;
            for (size_t i = 71; i-- > 0;)
                if (s[i] == ',') {
                    cut = i + 1;
                    break;
                }
            std::memcpy(o, s, cut);
            std::memcpy(o + cut, "$\r\n", 3);
            o += cut + 3;
            s += cut;
        }
        std::memmove(o, s, static_cast<size_t>(e - s));
        return o + (e - s);
    }

    static constexpr size_t kFlushAt = 1 << 20;
    int fd_;
    char buf_[kFlushAt + 4096];
    char* p_ = buf_;
};

template <int P>
char* triple(char* p, const float* v) {
    p = fixed<P>(p, v[0]);
    *p++ = ',';
    p = fixed<P>(p, v[1]);
    *p++ = ',';
    return fixed<P>(p, v[2]);
}

void gotoLine(Output& out, const uint8_t* payload) {
    float v[3];
    std::memcpy(v, payload, sizeof v);
    char* start = out.at();
    std::memcpy(start, "GOTO/", 5);
    out.endStatement(start, triple<6>(start + 5, v));
}

void gotoPair(Output& out, const float (&position)[3], float (&axis)[3]) {
    normalise(axis);
    char* start = out.at();
    std::memcpy(start, "GOTO/", 5);
    char* end = triple<6>(start + 5, position);
    std::memcpy(end, ",$", 2);
    out.endStatement(start, end + 2);
    start = out.at();
    out.endStatement(start, triple<10>(start, axis));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s IN.inc OUT.apt\n", argv[0]);
        return 2;
    }
    const int in = ::open(argv[1], O_RDONLY);
    struct stat st {};
    if (in < 0 || ::fstat(in, &st) != 0) {
        std::perror(argv[1]);
        return 1;
    }
    const size_t length = static_cast<size_t>(st.st_size);
    const auto* data = static_cast<const uint8_t*>(
        length ? ::mmap(nullptr, length, PROT_READ, MAP_PRIVATE, in, 0) : nullptr);
    if (length && data == MAP_FAILED) {
        std::perror("mmap");
        return 1;
    }
    const int outFd = ::open(argv[2], O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (outFd < 0) {
        std::perror(argv[2]);
        return 1;
    }
    static Output out(outFd);
    for (size_t at = 94; at + 2 <= length;) {
        const int type = data[at];
        const size_t size = 2u * data[at + 1];
        const uint8_t* payload = data + at + 2;
        at += 2 + size;
        if (at > length) break;
        float position[3], axis[3];
        switch (type) {
        case 0: case 1: case 11: case 40: case 41: case 42:
            if (size == 12) gotoLine(out, payload);
            break;
        case 2: case 3: case 12: case 13:
            if (size == 40) gotoLine(out, payload + 24);
            break;
        case 14: case 15: case 16:
            if (size == 24) {
                std::memcpy(position, payload, sizeof position);
                axis[0] = axis[1] = 0.0f;
                axis[2] = 1.0f;
                gotoPair(out, position, axis);
            }
            break;
        case 50: case 51: case 52: case 100: case 101: case 111: case 114: case 115: case 116:
            if (size == (type >= 114 ? 36u : 24u)) {
                std::memcpy(position, payload, sizeof position);
                std::memcpy(axis, payload + 12, sizeof axis);
                gotoPair(out, position, axis);
            }
            break;
        default:
            break;
        }
    }
    out.flush();
    return ::close(outFd) == 0 ? 0 : 1;
}
