// Writes a manual page from its template, with the table of record types in
// place of the template's marker line, so that the page lists what the tools
// read from the record layouts.
//   zeftran-make-man TEMPLATE OUTPUT
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "inctext/TypeCatalogue.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: zeftran-make-man TEMPLATE OUTPUT\n", stderr);
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "zeftran-make-man: cannot read %s\n", argv[1]);
        return 2;
    }
    const std::string marker = ".\\\" @RECORD-TYPES@";
    std::ostringstream out;
    bool placed = false;
    for (std::string line; std::getline(in, line);) {
        if (line == marker) {
            out << zeftran::inctext::catalogueRoff();
            placed = true;
        } else {
            out << line << '\n';
        }
    }
    if (!placed) {
        std::fprintf(stderr, "zeftran-make-man: %s has no line %s\n", argv[1], marker.c_str());
        return 2;
    }
    std::ofstream file(argv[2], std::ios::binary);
    file << out.str();
    if (!file.flush()) {
        std::fprintf(stderr, "zeftran-make-man: cannot write %s\n", argv[2]);
        return 2;
    }
    return 0;
}
