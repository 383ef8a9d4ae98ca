// zeftran-dump: prints an INC file in its text form.
//   zeftran-dump [--raw] FILE.inc
//   zeftran-dump --types
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <system_error>

#include "inc/IncStream.h"
#include "inctext/IncDump.h"
#include "inctext/TypeCatalogue.h"

namespace {

// Returned when the dump ran to its end but did not report Ok; the text is still printed. Usage,
// open, read and write errors return kExitTrouble instead.
constexpr int kExitMalformed = 1;
constexpr int kExitTrouble = 2;

const char kUsage[] =
    "usage: zeftran-dump [--raw] FILE.inc\n"
    "       zeftran-dump --types\n"
    "Prints the header and one line per record; --raw adds the hex of every payload.\n"
    "--types lists the record types with their fields, the meaning of each and the\n"
    "codes it takes.\n";

}  // namespace

int main(int argc, char** argv) {
    zeftran::inctext::DumpOptions options;
    const char* path = nullptr;
    // Arguments take effect from left to right: --help, --types and --version end the program at
    // once, and what follows them is not looked at.
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--raw") {
            options.raw = true;
        } else if (a == "--help") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (a == "--types") {
            const std::string text = zeftran::inctext::catalogueText();
            std::fwrite(text.data(), 1, text.size(), stdout);
            return std::fflush(stdout) == 0 ? 0 : kExitTrouble;
        } else if (a == "--version") {
            std::printf("zeftran-dump %s\n", ZEFTRAN_VERSION);
            return 0;
        } else if (a.size() > 1 && a[0] == '-') {
            // A lone "-" does not come here, since its length is 1; it is taken as a file name.
            std::fprintf(stderr, "zeftran-dump: unknown option %s\n%s", a.c_str(), kUsage);
            return kExitTrouble;
        } else if (path) {
            std::fprintf(stderr, "zeftran-dump: one file only\n%s", kUsage);
            return kExitTrouble;
        } else {
            path = argv[i];
        }
    }
    if (!path) {
        std::fputs(kUsage, stderr);
        return kExitTrouble;
    }

    std::error_code ec;
    auto in = zeftran::IncStream::open(path, ec);
    if (!in) {
        std::fprintf(stderr, "zeftran-dump: %s: %s\n", path, ec.message().c_str());
        return kExitTrouble;
    }
    zeftran::inctext::DumpStatus status;
    try {
        // The result of fwrite is not looked at here, because a failed write leaves the error flag
        // of stdout set for the check after the dump.
        status = zeftran::inctext::dumpInc(*in, options, [](std::string_view text) {
            std::fwrite(text.data(), 1, text.size(), stdout);
        });
    } catch (const zeftran::InputError& e) {
        // Pushes out the text written before the read error, so that it comes ahead of the
        // message.
        std::fflush(stdout);
        std::fprintf(stderr, "zeftran-dump: %s: %s\n", path, e.code.message().c_str());
        return kExitTrouble;
    }
    // Both tests are needed: fflush reports the last buffered piece, ferror a piece that failed
    // earlier.
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "zeftran-dump: writing the output failed: %s\n", std::strerror(errno));
        return kExitTrouble;
    }
    return status == zeftran::inctext::DumpStatus::Ok ? 0 : kExitMalformed;
}
