// Writes the example INC files shipped in examples/.
//   zeftran-make-examples OUTPUT_DIR
#include <cstdio>
#include <fstream>
#include <string>

#include "IncBuilder.h"

using zeftran::IncBuilder;
using zeftran::Payload;

namespace {

bool save(const std::string& path, const IncBuilder& b) {
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(b.bytes.data()), static_cast<std::streamsize>(b.bytes.size()));
    return static_cast<bool>(f);
}

Payload toolChange199(int32_t tool, int32_t speed, int32_t coolant, bool metric) {
    Payload p;
    p.padTo(196);
    p.putS32(44, metric ? 1 : 0).putS32(48, 4711).putS32(60, tool).putS32(64, tool);
    p.putS32(68, tool).putS32(72, tool).putS32(80, speed).putS32(92, coolant);
    p.putF64(120, 100.0);
    return p;
}

Payload millTool(int32_t type, int32_t library, const char* description, double radius,
                 double corner) {
    Payload p;
    p.padTo(196);
    p.putS32(0, type).putS32(4, library).putText(8, description).putS32(60, 4);
    p.putF64(76, corner).putF64(84, radius);
    return p;
}

// A small 3-axis pocket: tool definition, tool change, feeds, rapids, lines
// and an arc, texts.
IncBuilder pocket() {
    IncBuilder b;
    b.text(244, "POCKET-1");
    b.record(8, millTool(4, 12, "end mill d10", 5.0, 0.5));
    b.record(199, toolChange199(3, -800, 1, true));
    b.text(210, "Pocket roughing\nDepth 5 mm");
    b.record(204, Payload().f32(250.0f));
    b.move(0, 0.0f, 0.0f, 50.0f);
    b.move(0, 10.0f, 10.0f, 5.0f);
    b.move(1, 10.0f, 10.0f, -5.0f);
    b.move(1, 40.0f, 10.0f, -5.0f);
    b.record(3, Payload().f32s({40.0f, 20.0f, -5.0f, 0.0f, 0.0f, 1.0f, 50.0f, 20.0f, -5.0f, 10.0f}));
    b.move(1, 50.0f, 40.0f, -5.0f);
    b.move(1, 10.0f, 40.0f, -5.0f);
    b.move(1, 10.0f, 10.0f, -5.0f);
    b.move(0, 10.0f, 10.0f, 50.0f);
    b.text(211, "$$ end of pocket");
    return b;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: zeftran-make-examples OUTPUT_DIR\n");
        return 2;
    }
    std::string dir = argv[1];
    if (!save(dir + "/pocket.inc", pocket())) {
        std::fprintf(stderr, "zeftran-make-examples: cannot write %s/pocket.inc\n", dir.c_str());
        return 1;
    }
    return 0;
}
