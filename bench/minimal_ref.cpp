// The floor a straightforward translator stands on: maps the INC file, walks
// the record framing and writes a "GOTO/x,y,z" line (and the tool-axis line
// for five-axis moves) per move with std::to_chars, and text records as they
// are. No statement logic, no wrapping; output in 1 MiB writes.
//
//   zeftran-bench-minimal IN.inc OUT.apt
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Gathers output in one buffer and hands it to write() in large blocks. Appends don't check for
// room: the buffer is tested only at line ends, so a single line must fit the 4096 bytes beyond
// kFlushAt.
class Output {
public:
    explicit Output(int fd) : fd_(fd) {}
    // Does nothing after main's own flush, which leaves the buffer empty; by then the descriptor
    // is closed.
    ~Output() { flush(); }
    void text(const char* s, size_t n) {
        std::memcpy(p_, s, n);
        p_ += n;
    }
    void number(float v, int precision) {
        // to_chars adds no terminating zero and returns the end of the digits, which becomes the
        // next write position.
        p_ = std::to_chars(p_, buf_ + sizeof buf_, static_cast<double>(v), std::chars_format::fixed,
                           precision).ptr;
    }
    void triple(const uint8_t* at, int precision) {
        for (int i = 0; i < 3; ++i) {
            float v;
            // Copied rather than cast, since records start at any even offset and a float may be
            // misaligned.
            std::memcpy(&v, at + 4 * i, 4);
            if (i) text(",", 1);
            number(v, precision);
        }
    }
    void endLine() {
        text("\r\n", 2);
        if (p_ - buf_ > static_cast<ptrdiff_t>(kFlushAt)) flush();
    }
    void flush() {
        const char* q = buf_;
        while (q < p_) {
            // write() may take only part of the block, so the loop goes on from the first byte not
            // yet taken.
            ssize_t n = ::write(fd_, q, static_cast<size_t>(p_ - q));
            if (n <= 0) {
                std::perror("write");
                // _exit skips static destructors, so ~Output doesn't try the failed write again.
                _exit(1);
            }
            q += n;
        }
        p_ = buf_;
    }

private:
    static constexpr size_t kFlushAt = 1 << 20;
    int fd_;
    char buf_[kFlushAt + 4096];
    char* p_ = buf_;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s IN.inc OUT.apt\n", argv[0]);
        return 2;
    }
    int in = ::open(argv[1], O_RDONLY);
    struct stat st {};
    if (in < 0 || ::fstat(in, &st) != 0) {
        std::perror(argv[1]);
        return 1;
    }
    const size_t length = static_cast<size_t>(st.st_size);
    // mmap rejects a length of zero; an empty file keeps a null pointer that the loop below never
    // reads.
    const auto* data = static_cast<const uint8_t*>(
        length ? ::mmap(nullptr, length, PROT_READ, MAP_PRIVATE, in, 0) : nullptr);
    if (length && data == MAP_FAILED) {
        std::perror("mmap");
        return 1;
    }
    int outFd = ::open(argv[2], O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (outFd < 0) {
        std::perror(argv[2]);
        return 1;
    }
    // Static because the buffer of over 1 MiB would weigh on the stack.
    static Output out(outFd);
    for (size_t at = 94; at + 2 <= length;) {
        const int type = data[at];
        // The size byte counts 16-bit words: 6 means 12 payload bytes, so a record at 94 is
        // followed by one at 108.
        const size_t size = 2u * data[at + 1];
        const uint8_t* payload = data + at + 2;
        at += 2 + size;
        // A record cut short by the end of the file is dropped.
        if (at > length) break;
        switch (type) {
        case 0: case 1: case 11: case 14: case 15: case 16: case 40: case 41: case 42:
            out.text("GOTO/", 5);
            out.triple(payload, 6);
            out.endLine();
            break;
        case 2: case 3: case 12: case 13:
            out.text("GOTO/", 5);
            // The end point of an arc is its seventh to ninth float, hence byte 24.
            out.triple(payload + 24, 6);
            out.endLine();
            break;
        case 50: case 51: case 52: case 100: case 101: case 111: case 114: case 115: case 116:
            out.text("GOTO/", 5);
            out.triple(payload, 6);
            out.text(",$", 2);
            out.endLine();
            out.triple(payload + 12, 10);
            out.endLine();
            break;
        case 210: case 211: {
            // Text ends at its first zero byte, or fills the payload if there is none.
            const void* nul = std::memchr(payload, 0, size);
            out.text(reinterpret_cast<const char*>(payload),
                     nul ? static_cast<size_t>(static_cast<const uint8_t*>(nul) - payload) : size);
            out.endLine();
            break;
        }
        default:
            break;
        }
    }
    out.flush();
    return ::close(outFd) == 0 ? 0 : 1;
}
