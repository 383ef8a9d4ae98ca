// Writes the example INC files shipped in examples/ and, when asked, the
// seed corpus of the fuzz target (each seed begins with six option bytes).
//   zeftran-make-examples OUTPUT_DIR [CORPUS_DIR]
#include <cmath>
#include <cstdio>
#include <utility>
#include <vector>
#include <fstream>
#include <string>
#include <string_view>

#include "IncBuilder.h"

using zeftran::IncBuilder;
using zeftran::Payload;

namespace {

// Builds INC files in memory, record by record, and writes them to disk. main takes the seeds from
// corpusSeeds, adds the pocket, makes one file of all their records with allRecords and adds the
// lathe part, so allRecords has to run after the pocket is in the list. These files go to the
// output directory through save. With a second directory, saveSeed writes each seed twice behind
// its option bytes, also through save, which replaces a file of the same name and returns false
// when the stream has failed.
bool save(const std::string& path, const IncBuilder& b) {
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(b.bytes.data()), static_cast<std::streamsize>(b.bytes.size()));
    return static_cast<bool>(f);
}

// One tool number also fills the compensation register, offset and select fields. The speed is
// stored with its sign, as callers pass both -800 and 900. metric sets bit 0 of the units code: 1
// for millimetres, 0 for inches.
Payload toolChange199(int32_t tool, int32_t speed, int32_t coolant, bool metric) {
    return Payload::of(199)
        .set("unitsCode", metric ? 1 : 0)
        .set("partNumber", 4711)
        .set("toolNumber", tool)
        .set("compensationRegister", tool)
        .set("offsetNumber", tool)
        .set("selectNumber", tool)
        .set("spindleSpeed", speed)
        .set("coolant", coolant)
        .set("toolLength", 100.0);
}

// The payload is laid out for record 8, but corpusSeeds also writes it as record 17, so a field
// added here must suit both types. radius comes before corner in the arguments: 5.0, 0.5 is the 10
// mm end mill with a small corner, while the ball mill passes 3 for both.
Payload millTool(int32_t type, int32_t library, const char* description, double radius,
                 double corner) {
    return Payload::of(8)
        .set("toolType", type)
        .set("libraryNumber", library)
        .set("description", description)
        .set("flutes", 4)
        .set("cornerRadius", corner)
        .set("toolRadius", radius);
}

// A lathe tool of record 10 with the fields a mill tool shares with it.
Payload latheTool(int32_t library, const char* description, int32_t orientation, double tip) {
    // The tool type is the same for every lathe tool built here; library number, description,
    // orientation and tip radius are what callers vary.
    return Payload::of(10)
        .set("toolType", 2)
        .set("libraryNumber", library)
        .set("description", description)
        .set("orientation", orientation)
        .set("tipRadius", tip);
}

// A small 3-axis pocket: tool definition, tool change, feeds, rapids, lines
// and an arc, texts.
IncBuilder pocket() {
    IncBuilder b;
    b.text(244, "POCKET-1");
    b.record(8, millTool(4, 12, "end mill d10", 5.0, 0.5));
    b.record(199, toolChange199(3, -800, 1, true));
    b.text(210, "Pocket roughing\nDepth 5 mm");
    b.record(204, Payload::of(204).set("feedRate", 250.0f));
    // The type 0 moves stay above the part, at Z 50 and Z 5. The type 1 moves go down to Z -5 and
    // stay there, the 5 mm depth that the text names.
    b.move(0, 0.0f, 0.0f, 50.0f);
    b.move(0, 10.0f, 10.0f, 5.0f);
    b.move(1, 10.0f, 10.0f, -5.0f);
    b.move(1, 40.0f, 10.0f, -5.0f);
    // Centre 40, 20, axis 0, 0, 1, end 50, 20 and radius 10. The previous point 40, 10 and the end
    // both lie 10 from the centre, so the arc joins the lines on either side; a change to one of
    // these points needs the others changed too.
    b.fields(3, {40.0f, 20.0f, -5.0f, 0.0f, 0.0f, 1.0f, 50.0f, 20.0f, -5.0f, 10.0f});
    b.move(1, 50.0f, 40.0f, -5.0f);
    b.move(1, 10.0f, 40.0f, -5.0f);
    b.move(1, 10.0f, 10.0f, -5.0f);
    b.move(0, 10.0f, 10.0f, 50.0f);
    b.text(211, "$$ end of pocket");
    return b;
}

// A view of record 206 or 208, tilted about its X axis.
Payload view(int type, double tilt) {
    // The angle is in radians. The first nine values form three rows that stay perpendicular and
    // of length 1 for any tilt, because the squares of c and sn add up to 1.
    double c = std::cos(tilt), sn = std::sin(tilt);
    const std::initializer_list<double> m = {1, 0, 0, 0, c, sn, 0, -sn, c, 5, -2, 1};
    Payload p = Payload::of(type);
    // Names are taken from the layout in step with the values, so the first twelve entries of
    // kViewFields must be the matrix and the triple after it, in this order. Fields beyond them
    // are left for the caller to set.
    auto name = zeftran::layout::kViewFields.begin();
    for (double v : m) p.set((name++)->name, v);
    return p;
}

// Seeds with every record type of the catalogue in a plausible setting.
std::vector<std::pair<std::string, IncBuilder>> corpusSeeds() {
    std::vector<std::pair<std::string, IncBuilder>> seeds;
    {
        IncBuilder b;  // five-axis with views, focus line and surface vectors
        b.record(206, view(206, 0.3));
        // Only this view gets a name and a number; the 206 before it is left without them.
        b.record(208, view(208, -0.5).set("name", "VIEW-A").set("number", 12));
        b.record(202).record(203).fields(204, {120}).fields(205, {60});
        // The direction vectors are not all of length 1: 0.6, 0, 0.8 is, while 0.1, 0, 1 further
        // down is slightly longer.
        b.axisMove(100, 0, 0, 10, 0, 0, 1).axisMove(101, 1, 0, 5, 0.6f, 0, 0.8f);
        b.axisMove(111, 2, 0, 5, -0.6f, 0.6f, 0.5f).axisMove(50, 3, 1, 5, 0, 0.6f, 0.8f);
        b.axisMove(51, 3, 2, 5, 0, 0, 1).axisMove(52, 3, 3, 5, 0.1f, 0, 1);
        b.fields(14, {0, 0, 1, 0, 0, 1}).fields(15, {1, 1, 1, 0, 0.7f, 0.7f});
        b.fields(16, {2, 1, 1, 0.7f, 0, 0.7f});
        b.fields(114, {0, 0, 1, 0, 0, 1, 0, 0, 1}).fields(115, {1, 0, 0, 1, 0, 0, 0, 1, 0});
        b.fields(116, {1, 1, 0, 0, 1, 0, 1, 0, 0});
        b.fields(207, {3, 0, 0, 0, 0, 0, 1});
        // These two moves stand between a 207 whose first value is 3 and one whose first value is
        // 0.
        b.axisMove(101, 5, 5, 5, 0, 0, 1).axisMove(101, 6, 5, 5, 1, 0, 0);
        b.fields(207, {0, 0, 0, 0, 0, 0, 1});
        seeds.emplace_back("five_axis.inc", b);
    }
    {
        IncBuilder b;  // tools: every definition and change form, spindle
        b.record(7, Payload::of(7).values({0.5, 5, 0x41, 7}));
        b.record(8, millTool(1, 12, "ball mill", 3, 3));
        b.record(17, millTool(4, 13, "flat mill", 6, 0.5));
        b.record(9, Payload::of(9).values({0.4, 0x21, 3, 2}));
        b.record(10, latheTool(14, "od turning", 11, 0.8));
        b.record(199, toolChange199(3, -800, 1, true));
        // Repeats tool 3 with only speed and coolant changed: -800 becomes 900 and 1 becomes 2.
        b.record(199, toolChange199(3, 900, 2, true));
        b.record(201, Payload::of(201)
                          .set("toolNumber", 5)
                          .set("spindleSpeed", 1200)
                          .set("coolant", 3)
                          .set("flags", 0x7)
                          .set("selectNumber", 5));
        b.record(237, Payload::of(237).set("spindleSpeed", -1500));
        b.text(213, "QUEUED TEXT").text(214, "AFTER CHANGE");
        // The units code is 0 here, so this change is in inches after the two 199 changes in
        // millimetres above.
        b.record(199, toolChange199(8, 500, 0, false));
        seeds.emplace_back("tools.inc", b);
    }
    {
        IncBuilder b;  // drilling cycles and a thread
        // Both cycle records share these fields and values; only the record type and the cycle
        // type differ.
        auto parameters = [](int type, int cycleType) {
            return Payload::of(type)
                .set("cycleType", cycleType)
                .set("dwell", 0.5)
                .set("feedRate", 100)
                .set("increment", 2)
                .set("retract", 10)
                .set("rapidApproach", 5);
        };
        b.record(81, parameters(81, 1));
        b.fields(82, {1, 1, 0, -5}).fields(82, {2, 1, 0, -5}).fields(82, {3, 1, 0, -6});
        b.record(80);
        b.record(83, parameters(83, 16).set("retractMode", 1));
        // No thread sequence is open here, so both 80s are framed as ordinary records.
        b.fields(182, {1, 2, 3, -1, 0, 0, 1}).record(80).record(80);
        const Payload thread = Payload::of(84).values({2, 1.2f, 0.3f, 0.1f, 8, 29.5f, 4, 1, 1, 2});
        b.record(84, thread);
        // The first move is the start point that must follow an 84. The empty record of type 0 is
        // a path record of size 0, the other size a sequence takes besides 6 words, and the 80
        // ends the sequence.
        b.move(1, 0, 10, 0).move(1, 5, 10, 0).record(0, Payload()).move(1, 20, 11, 0).record(80);
        // The start point may be of any type, here 0. The 220 comes right behind it, so it is
        // framed as an ordinary record and not as the end of a sequence.
        b.record(84, thread).move(0, 0, 10, 0).record(220);
        seeds.emplace_back("cycles.inc", b);
    }
    {
        IncBuilder b;  // operation markers, texts, program control, wire, splines, roughing
        // Each code, -1 included, is followed by a text with a doubled carriage return inside and
        // a line break at the end.
        for (int code : {1, 5, 26, 42, 54, 56, 2, 60, -1})
            b.record(243, Payload::of(243).set("operationCode", code)).text(210, "LINE ONE\n\r\rLINE TWO\n");
        b.record(83, Payload::of(83).set("cycleType", 3));
        b.fields(4, {1, 2, 0.5f, 3, 0.1f, 7, 9});
        b.fields(41, {0, 0, 0}).fields(42, {1, 0, 0}).fields(40, {2, 0, 0});
        for (int t : {53, 54, 55, 56}) b.record(t);
        b.fields(57, {3}).fields(59, {2.5});
        b.fields(60, {1.5}).fields(61, {0.5});
        b.fields(85, {5, 0}).fields(85, {2, 1});
        // Outside a thread sequence the 220 is an ordinary record.
        b.record(130).record(131).record(222).record(220);
        b.fields(20, {3, 4, 0, 1, 1});
        b.fields(120, {3, 4, 0, 1, 0});
        b.fields(21, {0.5}).fields(22, {1, 2, 3, 4, 5});
        b.fields(122, {1, 2, 3, 4, 5, 0.6, 0.8, 0});
        b.record(247).fields(245, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 2, 1});
        b.record(248);
        // Both ends are included, which gives 14 records.
        for (int t = 223; t <= 236; ++t) b.record(t);
        b.record(8, millTool(4, 1, "after operation", 2, 0));
        seeds.emplace_back("operations.inc", b);
    }
    return seeds;
}

// Every record type of the catalogue in one file: the seeds' records behind
// one header, and the circle and second-feed moves no seed has.
IncBuilder allRecords(const std::vector<std::pair<std::string, IncBuilder>>& seeds) {
    IncBuilder b;
    // Every seed starts with its own 94-byte header, and b already has one, so copying starts at
    // byte 94. A seed must not end inside a thread sequence, or the first records of the next seed
    // would be framed as its path.
    for (const auto& [name, seed] : seeds)
        b.bytes.insert(b.bytes.end(), seed.bytes.begin() + 94, seed.bytes.end());
    // Centre 1, 1, 0, axis 0, 0, 1, end 2, 1, 0 and radius 1; the same payload serves types 2, 12
    // and 13.
    const Payload arc = Payload::of(2).values({1, 1, 0, 0, 0, 1, 2, 1, 0, 1});
    b.record(2, arc).record(12, arc).record(13, arc).move(11, 3, 3, 3);
    return b;
}

bool saveSeed(const std::string& path, const IncBuilder& b, uint8_t flagsLow, uint8_t flagsHigh) {
    // Works on a copy because the caller's builder is const. The six bytes go in front of the
    // header, which then starts at byte 6, so the result is input for the fuzz target and not a
    // plain INC file.
    IncBuilder seed = b;
    seed.bytes.insert(seed.bytes.begin(), {flagsLow, flagsHigh, 0, 0, 0, 0});
    return save(path, seed);
}

// A lathe part: a lathe tool, a short tool change in millimetres with
// surface speed, a roughing profile in the XZ plane with a corner arc, and a
// thread.
IncBuilder lathe() {
    IncBuilder b;
    b.text(244, "SHAFT-20");
    b.record(10, latheTool(21, "od turning 80deg", 1, 0.4));
    b.record(201, Payload::of(201)
                      .set("partNumber", 20)
                      .set("toolNumber", 1)
                      .set("offsetNumber", 1)
                      .set("spindleSpeed", 180)
                      .set("coolant", 1)
                      .set("toolLength", 50.0f)
                      .set("flags", 0x7)
                      .set("selectNumber", 1));
    b.record(243, Payload::of(243).set("operationCode", 1));
    b.fields(204, {0.25f});
    // X is the radius, Z runs along the axis; the view's Y is unused.
    b.move(0, 30, 0, 5).move(0, 20, 0, 2);
    b.move(1, 20, 0, -30).move(1, 24, 0, -30);
    // Centre X 24, Z -34, axis along Y, end X 28, Z -34 and radius 4. The line before ends at X
    // 24, Z -30, which is 4 from the centre, so the corner runs on from it without a gap.
    b.fields(3, {24, 0, -34, 0, 1, 0, 28, 0, -34, 4});  // a convex corner
    b.move(1, 28, 0, -60).move(1, 32, 0, -60).move(0, 32, 0, 5);
    b.fields(84, {0, 1.2f, 0.3f, 0.1f, 1, 29.5f, 4, 1, 1, 2});
    // The start point and one path point of the thread. Here the position along the axis comes
    // first and the radius 20 second, unlike in the profile moves above. The thread runs from 2 to
    // -25, within the length turned to radius 20.
    b.move(1, 2, 20, 0).move(1, -25, 20, 0).record(80);
    b.move(0, 40, 0, 10);
    return b;
}

}  // namespace

int main(int argc, char** argv) {
    static const char kUsage[] =
        "usage: zeftran-make-examples OUTPUT_DIR [CORPUS_DIR]\n"
        "Writes the example INC files into OUTPUT_DIR and, with CORPUS_DIR, the\n"
        "fuzzing seeds made from them.\n";
    // Checked before the argument count, since --help alone would otherwise be taken as the output
    // directory.
    if (argc == 2 && std::string_view(argv[1]) == "--help") {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (argc != 2 && argc != 3) {
        std::fputs(kUsage, stderr);
        // Exit code 2 means wrong usage; 1 means that a file could not be written.
        return 2;
    }
    // The directories must already exist, because opening a file for writing does not create them.
    std::string dir = argv[1];
    auto seeds = corpusSeeds();
    // Added before the copy below, so the pocket is both an example and a seed.
    seeds.emplace_back("pocket.inc", pocket());
    // A copy, so that all_records.inc and lathe.inc are added to the examples only and stay out of
    // the corpus.
    auto examples = seeds;
    examples.emplace_back("all_records.inc", allRecords(seeds));
    examples.emplace_back("lathe.inc", lathe());
    // Stops at the first file that fails; those written before it remain.
    for (const auto& [name, b] : examples) {
        if (!save(dir + "/" + name, b)) {
            std::fprintf(stderr, "zeftran-make-examples: cannot write %s/%s\n", dir.c_str(), name.c_str());
            return 1;
        }
    }
    if (argc == 3) {
        std::string corpus = argv[2];
        // Five seeds give ten files, for example plain_pocket.inc and all_pocket.inc.
        for (const auto& [name, b] : seeds) {
            // Once with no option, once with every option.
            if (!saveSeed(corpus + "/plain_" + name, b, 0, 0) ||
                !saveSeed(corpus + "/all_" + name, b, 0xFF, 0xFF)) {
                std::fprintf(stderr, "zeftran-make-examples: cannot write to %s\n", corpus.c_str());
                return 1;
            }
        }
    }
    return 0;
}
