// A translator built the plain way: one read call for each type byte, each
// size byte and each payload; each statement formatted with snprintf into
// the pending statement, wrapped at 72 columns with "$", and written with
// one write call per line. Writes the same motion and text lines as the
// minimal reference.
//
//   zeftran-bench-naive IN.inc OUT.apt
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace {

int outFd = -1;

void writeLine(const char* s, size_t n, bool continued) {
    char line[600];
    std::memcpy(line, s, n);
    if (continued) line[n++] = '$';
    line[n++] = '\r';
    line[n++] = '\n';
    if (::write(outFd, line, n) != static_cast<ssize_t>(n)) {
        std::perror("write");
        _exit(1);
    }
}

// Wraps the statement at 72 columns, cutting after the last comma among the
// first 71 characters.
void emit(const std::string& statement) {
    const char* p = statement.data();
    size_t left = statement.size();
    while (left > 72) {
        size_t cut = 71;
        for (size_t i = 71; i-- > 0;) {
            if (p[i] == ',') {
                cut = i + 1;
                break;
            }
        }
        writeLine(p, cut, true);
        p += cut;
        left -= cut;
    }
    writeLine(p, left, false);
}

float f32(const uint8_t* at) {
    float v;
    std::memcpy(&v, at, 4);
    return v;
}

void emitf(const char* format, const uint8_t* at, int precision) {
    char text[512];
    std::snprintf(text, sizeof text, format, precision, static_cast<double>(f32(at)), precision,
                  static_cast<double>(f32(at + 4)), precision, static_cast<double>(f32(at + 8)));
    emit(text);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s IN.inc OUT.apt\n", argv[0]);
        return 2;
    }
    int in = ::open(argv[1], O_RDONLY);
    outFd = ::open(argv[2], O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (in < 0 || outFd < 0) {
        std::perror("open");
        return 1;
    }
    uint8_t header[94];
    if (::read(in, header, sizeof header) != sizeof header) return 1;
    uint8_t type, size, payload[512];
    while (::read(in, &type, 1) == 1) {
        if (::read(in, &size, 1) != 1) return 1;
        const size_t n = 2u * size;
        if (n && ::read(in, payload, n) != static_cast<ssize_t>(n)) return 1;
        switch (type) {
        case 0: case 1: case 11: case 14: case 15: case 16: case 40: case 41: case 42:
            emitf("GOTO/%.*lf,%.*lf,%.*lf", payload, 6);
            break;
        case 2: case 3: case 12: case 13:
            emitf("GOTO/%.*lf,%.*lf,%.*lf", payload + 24, 6);
            break;
        case 50: case 51: case 52: case 100: case 101: case 111: case 114: case 115: case 116:
            emitf("GOTO/%.*lf,%.*lf,%.*lf,$", payload, 6);
            emitf("%.*lf,%.*lf,%.*lf", payload + 12, 10);
            break;
        case 210: case 211: {
            char text[520];
            std::snprintf(text, sizeof text, "%.*s", static_cast<int>(strnlen(reinterpret_cast<char*>(payload), n)),
                          reinterpret_cast<char*>(payload));
            emit(text);
            break;
        }
        default:
            break;
        }
    }
    return ::close(outFd) == 0 ? 0 : 1;
}
