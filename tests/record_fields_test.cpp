// Every field of every record layout, tied to the bytes of a stored file and
// to what the translator makes of them: a record of each type with a distinct
// value in each field is composed by name, and the bytes, the dump and the
// APT of the translation with every option are checked against the stored
// file and its stored translation. Moving, resizing or renaming a field in a
// layout changes the composed bytes; reading a field elsewhere changes the APT.
//
// After a deliberate change of the file format, ZEFTRAN_UPDATE_GOLDEN=1 writes
// the two stored files anew.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "Subprocess.h"
#include "TestRun.h"
#include "inc/IncStream.h"
#include "inc/RecordLayouts.h"
#include "inc/Records.h"
#include "inctext/IncCompose.h"
#include "inctext/IncDump.h"

namespace zeftran {
namespace {

const std::string kGolden = std::string(ZEFTRAN_SOURCE_DIR) + "/tests/data/every_field";

// The records in an order the translation follows through: the roughing
// cycle after its operation marker, cycle points after their parameters, a
// thread with its start point, one path point and its end marker (-1 marks
// the thread points, composed in the thread point layout).
constexpr int kThreadPoint = -1;
const std::vector<int> kTypes = {
    244, 243, 7,   8,   9,   10,  17,  199, 201, 237, 204, 205, 0,   1,   11,  40,  41,  42,
    2,   3,   12,  13,  14,  15,  16,  50,  51,  52,  100, 101, 111, 114, 115, 116, 206, 207,
    208, 81,  82,  83,  182, 84,  kThreadPoint, kThreadPoint, 4, 57, 59, 60, 61, 20, 21, 22,
    120, 122, 85,  210, 211, 213, 214, 245,
};

// Values the translation needs to take its full path rather than a distinct one.
const std::map<std::pair<int, std::string_view>, std::string> kOverrides = {
    {{243, "operationCode"}, "1"},  // starts the roughing cycle of record 245
    {{10, "orientation"}, "11"},    // a listed code
    {{81, "cycleType"}, "10"},      // a cycle writing every clause
    {{83, "cycleType"}, "10"},
    {{85, "kind"}, "1"},
};

// The text form of the records with a distinct non-zero value in each field.
std::string everyFieldText() {
    std::string text = "header\n";
    int n = 0;
    for (size_t r = 0; r < kTypes.size(); ++r) {
        const int type = kTypes[r];
        const RecordLayout& l = type == kThreadPoint ? threadPointLayout() : *recordLayout(type);
        // A thread point takes the type of a move; the end marker follows.
        text += std::to_string(type == kThreadPoint ? 1 : type);
        for (const FieldLayout& f : l.fields) {
            ++n;
            text += ' ';
            text += f.name;
            text += '=';
            auto o = kOverrides.find({type, f.name});
            if (o != kOverrides.end()) {
                text += o->second;
            } else if (f.type == FieldType::Text) {
                // A fixed-length text fills its field, so its length counts too.
                std::string t = std::to_string(n);
                t.insert(t.begin(), 'T');
                if (f.length > t.size()) t.append(f.length - t.size(), 'x');
                text += '"' + t + '"';
            } else if (f.type == FieldType::F32 || f.type == FieldType::F64) {
                text += std::to_string(n) + ".25";
            } else {
                text += std::to_string(1 + n % 250);
            }
        }
        text += '\n';
        if (type == 182) text += "80\n";                                    // ends the cycle
        if (type == kThreadPoint && kTypes[r - 1] == kThreadPoint) text += "80\n";  // ends the thread
    }
    return text;
}

std::string dumpText(const std::vector<uint8_t>& bytes) {
    auto in = IncStream::fromMemory(bytes);
    std::string text;
    inctext::dumpInc(*in, {}, [&](std::string_view s) { text += s; });
    return text;
}

std::vector<uint8_t> composeText(const std::string& text) {
    std::vector<uint8_t> bytes;
    inctext::ComposeError e;
    EXPECT_TRUE(inctext::composeInc(text, bytes, e)) << e.line << ":" << e.column << ": " << e.message;
    return bytes;
}

TEST(RecordFields, EveryLayoutHasARecordInTheFile) {
    std::set<const RecordLayout*> missing;
    for (int type = 0; type < 256; ++type)
        if (recordLayout(type)) missing.insert(recordLayout(type));
    for (int type : kTypes)
        missing.erase(type == kThreadPoint ? &threadPointLayout() : recordLayout(type));
    EXPECT_TRUE(missing.empty()) << missing.size() << " layouts have no record";
    std::set<int> types;
    for (int type = 0; type < 256; ++type)
        if (recordLayout(type)) types.insert(type);
    for (int type : kTypes) types.erase(type);
    EXPECT_TRUE(types.empty()) << "first type without a record: " << *types.begin();
}

TEST(RecordFields, ComposedByNameTheyGiveTheStoredBytesDumpAndTranslation) {
    const std::vector<uint8_t> bytes = composeText(everyFieldText());
    const test::RunOutput r = test::runBytes(bytes, test::allOptions());
    if (std::getenv("ZEFTRAN_UPDATE_GOLDEN")) {
        std::ofstream(kGolden + ".inc", std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        std::ofstream(kGolden + ".apt", std::ios::binary) << r.text;
        GTEST_SKIP() << "stored files written";
    }
    const std::string stored = test::readFile(kGolden + ".inc");
    const std::vector<uint8_t> file(stored.begin(), stored.end());
    EXPECT_TRUE(bytes == file) << "the layouts place a field elsewhere than the stored file has it";

    // The stored file itself: every byte of it lies in a named field, and
    // the text of its dump composes it again.
    const std::string dumped = dumpText(file);
    std::istringstream lines(dumped);
    for (std::string line; std::getline(lines, line);) {
        EXPECT_EQ(line.find(" @", 1), std::string::npos) << line;
        EXPECT_EQ(line.find("hex="), std::string::npos) << line;
    }
    EXPECT_EQ(composeText(dumped), file);

    // Its translation, with every option on.
    const test::RunOutput storedRun = test::runBytes(file, test::allOptions());
    EXPECT_EQ(storedRun.result, 0);
    const std::string apt = test::readFile(kGolden + ".apt");
    EXPECT_EQ(storedRun.text, apt);
    EXPECT_EQ(r.text, apt);
}

}  // namespace
}  // namespace zeftran
