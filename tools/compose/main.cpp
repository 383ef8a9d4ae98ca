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

#include "inctext/IncCompose.h"
#include "inctext/TypeCatalogue.h"

namespace {

// Turns a text description into a binary INC file, line by line. main parses the arguments, opens
// an Output, feeds each input line to an IncComposer and moves the composed bytes to the Output in
// chunks. The target path changes only in commit(), the last step, so every earlier return leaves
// it as it was and the Output destructor removes the temporary file.
constexpr int kExitBadText = 1;
// Wrong usage, unreadable input and failed output end with 2, so a calling script can tell them
// from text that does not compose, which ends with 1.
constexpr int kExitTrouble = 2;

const char kUsage[] =
    "usage: zeftran-compose FILE.txt -o FILE.inc\n"
    "       zeftran-compose --types\n"
    "Writes the INC file that the text form (as zeftran-dump prints it) describes;\n"
    "FILE.txt may be - for the standard input. --types lists the record types\n"
    "with their fields, the meaning of each and the codes it takes.\n";

// The output goes to a temporary file beside the target, renamed into place
// only when the whole text composed.
class Output {
public:
    // temp_ is built from path_, not from the moved-from parameter, so path_ must stay declared
    // first. For a.inc the template is a.inc.XXXXXX, in the same directory, which keeps the rename
    // within one file system.
    explicit Output(std::string path) : path_(std::move(path)), temp_(path_ + ".XXXXXX") {}
    ~Output() {
        if (file_) std::fclose(file_);
        // Until mkstemp succeeds temp_ is only a template, hence the check of opened_; after the
        // rename the name no longer belongs to this object.
        if (!done_ && opened_) ::unlink(temp_.c_str());
    }
    bool open() {
        // mkstemp replaces the six X characters in temp_ itself, so commit() and the destructor
        // see the real name.
        int fd = ::mkstemp(temp_.data());
        if (fd < 0) return false;
        opened_ = true;
        file_ = ::fdopen(fd, "wb");
        return file_ != nullptr;
    }
    bool write(std::vector<uint8_t>& bytes) {
        bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file_) == bytes.size();
        bytes.clear();
        return ok;
    }
    bool commit() {
        std::FILE* f = file_;
        // Cleared before the close because the stream is gone even when fclose fails, and the
        // destructor must not close it again. fclose writes out what is still buffered, so a full
        // disk may show only here.
        file_ = nullptr;
        if (std::fclose(f) != 0) return false;
        // mkstemp makes the file private; an INC file gets the usual mode.
        mode_t mask = ::umask(0);
        ::umask(mask);
        ::chmod(temp_.c_str(), 0666 & ~mask);
        if (std::rename(temp_.c_str(), path_.c_str()) != 0) return false;
        done_ = true;
        return true;
    }

private:
    std::string path_, temp_;
    std::FILE* file_ = nullptr;
    bool opened_ = false, done_ = false;
};

}  // namespace

int main(int argc, char** argv) {
    const char* inputPath = nullptr;
    const char* outputPath = nullptr;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "-o" && i + 1 < argc) {
            outputPath = argv[++i];
        } else if (a == "--help") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (a == "--types") {
            const std::string text = zeftran::inctext::catalogueText();
            std::fwrite(text.data(), 1, text.size(), stdout);
            return std::fflush(stdout) == 0 ? 0 : kExitTrouble;
        } else if (a == "--version") {
            std::printf("zeftran-compose %s\n", ZEFTRAN_VERSION);
            // A lone - has size 1 and passes on as the input name; a trailing -o without a value
            // ends up here.
            return 0;
        } else if (a.size() > 1 && a[0] == '-') {
            std::fprintf(stderr, "zeftran-compose: unknown option %s\n%s", a.c_str(), kUsage);
            return kExitTrouble;
        } else if (inputPath) {
            std::fprintf(stderr, "zeftran-compose: one text file only\n%s", kUsage);
            return kExitTrouble;
        } else {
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

    Output out(outputPath);
    if (!out.open()) {
        std::fprintf(stderr, "zeftran-compose: %s: %s\n", outputPath, std::strerror(errno));
        return kExitTrouble;
    }
    zeftran::inctext::IncComposer composer;
    std::string line;
    bool ok = true;
    while (ok && std::getline(in, line)) {
        ok = composer.addLine(line);
        // Emptying the buffer at 1 MiB (1048576 bytes) keeps memory bounded for long inputs; the
        // remainder is written after finish().
        if (composer.bytes().size() >= (size_t{1} << 20) && !out.write(composer.bytes())) {
            std::fprintf(stderr, "zeftran-compose: %s: %s\n", outputPath, std::strerror(errno));
            return kExitTrouble;
        }
    }
    // End of input sets eofbit and failbit but not badbit, so only a real read error stops here,
    // before a truncated text could be committed.
    if (in.bad()) {
        std::fprintf(stderr, "zeftran-compose: %s: reading failed\n", shownName);
        return kExitTrouble;
    }
    // finish() is skipped after a failed line, so the error reported is that line's own.
    ok = ok && composer.finish();
    if (!ok) {
        const auto& e = composer.error();
        std::fprintf(stderr, "%s:%zu:%zu: %s\n", shownName, e.line, e.column, e.message.c_str());
        return kExitBadText;
    }
    if (!out.write(composer.bytes()) || !out.commit()) {
        std::fprintf(stderr, "zeftran-compose: %s: %s\n", outputPath, std::strerror(errno));
        return kExitTrouble;
    }
    return 0;
}
