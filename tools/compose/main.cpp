// zeftran-compose: writes an INC file from its text form.
//   zeftran-compose FILE.txt -o FILE.inc
//   zeftran-compose --types
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <iostream>
#include <sys/stat.h>
#include <unistd.h>

#include "files/ReplaceFile.h"
#include "inctext/IncCompose.h"
#include "inctext/TypeCatalogue.h"

namespace {

// The status separates a refused text from everything else: 1 comes back only when the composer
// rejects a line or the finish, 2 for bad arguments and for failed opening, reading or writing.
constexpr int kExitBadText = 1;
constexpr int kExitTrouble = 2;

const char kUsage[] =
    "usage: zeftran-compose FILE.txt -o FILE.inc [--in-place]\n"
    "       zeftran-compose --types\n"
    "Writes the INC file that the text form (as zeftran-dump prints it) describes;\n"
    "FILE.txt may be - for the standard input. --types lists the record types\n"
    "with their fields, the meaning of each and the codes it takes. The INC file\n"
    "is replaced whole or not at all; where no temporary file can be made beside\n"
    "an existing one, --in-place writes it in place.\n";

// Hands the bytes composed so far to the output, which replaces the file
// whole once the whole text has composed.
std::error_code writeOut(zeftran::files::ReplaceFile& out, std::vector<uint8_t>& bytes) {
    const std::error_code failed = out.write(bytes.data(), bytes.size());
    // The caller passes the composer's buffer by reference, so emptying it here keeps the next
    // call from writing the same bytes again.
    bytes.clear();
    return failed;
}

}  // namespace

int main(int argc, char** argv) {
    const char* inputPath = nullptr;
    const char* outputPath = nullptr;
    auto inPlace = zeftran::files::InPlace::Refuse;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // An -o that comes last has no value, fails this test and ends up below as an unknown
        // option. When -o is repeated, the last path wins.
        if (a == "-o" && i + 1 < argc) {
            outputPath = argv[++i];
        } else if (a == "--in-place") {
            inPlace = zeftran::files::InPlace::Allow;
        } else if (a == "--help") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (a == "--types") {
            const std::string text = zeftran::inctext::catalogueText();
            std::fwrite(text.data(), 1, text.size(), stdout);
            // Flushing brings out a write error still hidden in the stdio buffer, so a full disk
            // gives status 2 and not 0.
            return std::fflush(stdout) == 0 ? 0 : kExitTrouble;
        } else if (a == "--version") {
            std::printf("zeftran-compose %s\n", ZEFTRAN_VERSION);
            // A lone "-" has length 1 and passes by this test, to be taken as the input path for
            // standard input.
            return 0;
        } else if (a.size() > 1 && a[0] == '-') {
            std::fprintf(stderr, "zeftran-compose: unknown option %s\n%s", a.c_str(), kUsage);
            return kExitTrouble;
        } else if (inputPath) {
            std::fprintf(stderr, "zeftran-compose: one text file only\n%s", kUsage);
            return kExitTrouble;
        } else {
            // The pointer goes to argv itself, since the copy in a is gone at the end of each turn
            // of the loop.
            inputPath = argv[i];
        }
    }
    if (!inputPath || !outputPath) {
        std::fputs(kUsage, stderr);
        return kExitTrouble;
    }

    const bool fromStdin = std::string(inputPath) == "-";
    std::ifstream file;
    if (!fromStdin) {
        file.open(inputPath, std::ios::binary);
        if (!file) {
            std::fprintf(stderr, "zeftran-compose: %s: %s\n", inputPath, std::strerror(errno));
            return kExitTrouble;
        }
    }
    std::istream& in = fromStdin ? std::cin : file;
    const char* shownName = fromStdin ? "<stdin>" : inputPath;

    // Declared ahead of the output, so it exists before open is called and is destroyed after out.
    zeftran::files::InterruptCleanup cleanup;  // a signal leaves no temporary file behind
    zeftran::files::FileError refused;
    auto out = zeftran::files::ReplaceFile::open(outputPath, inPlace, refused);
    if (!out) {
        std::fprintf(stderr, "zeftran-compose: %s\n", zeftran::files::describe(refused, outputPath).c_str());
        return kExitTrouble;
    }
    auto writeFailed = [&](std::error_code failed) {
        const zeftran::files::FileError e{zeftran::files::FileError::WriteFailed, failed};
        std::fprintf(stderr, "zeftran-compose: %s\n", zeftran::files::describe(e, outputPath).c_str());
        return kExitTrouble;
    };
    zeftran::inctext::IncComposer composer;
    std::string line;
    bool ok = true;
    // ok is tested before getline, so no line is read after a refused one and the error still
    // describes that line.
    while (ok && std::getline(in, line)) {
        ok = composer.addLine(line);
        // Bytes are handed on once 1 MiB has gathered, so a long text does not have to be held in
        // memory as a whole.
        if (composer.bytes().size() >= (size_t{1} << 20))
            if (std::error_code failed = writeOut(*out, composer.bytes())) return writeFailed(failed);
    }
    // getline ends the loop alike at end of file and on a read error. Without this test a text cut
    // short by an error would be composed as if complete.
    if (in.bad()) {
        std::fprintf(stderr, "zeftran-compose: %s: reading failed\n", shownName);
        return kExitTrouble;
    }
    // finish is skipped after a refused line, so the error printed is the one from that line.
    ok = ok && composer.finish();
    if (!ok) {
        const auto& e = composer.error();
        std::fprintf(stderr, "%s:%zu:%zu: %s\n", shownName, e.line, e.column, e.message.c_str());
        return kExitBadText;
    }
    std::error_code failed = writeOut(*out, composer.bytes());
    // The commit comes last, reached only when the whole text composed and the remaining bytes
    // were written.
    if (!failed) failed = out->commit();
    if (failed) return writeFailed(failed);
    return 0;
}
