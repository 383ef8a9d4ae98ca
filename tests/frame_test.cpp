// The output frame: MCS under the three option combinations, the view
// information lines, the skip rule, deferral, and the frame transforms.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "TestRun.h"
#include "motion/Frame.h"

namespace zeftran {
namespace {

using test::body;
using test::run;
using Lines = std::vector<std::string>;

using test::fx;

// The first three rows are the view's X, Y and Z axes in world coordinates, the fourth its origin.
// A view point p maps to o + p.x*r0 + p.y*r1 + p.z*r2. For kTurnZ and (1, 2, 3) that is (10, 20,
// 30) + (0, 1, 0) + (-2, 0, 0) + (0, 0, 3) = (8, 21, 33).
McsMatrix frame(std::array<double, 3> r0, std::array<double, 3> r1, std::array<double, 3> r2,
                std::array<double, 3> o) {
    McsMatrix m;
    m.m = {r0, r1, r2, o};
    return m;
}

// A quarter turn about Z, moved to (10, 20, 30): view (1, 2, 3) is world (8, 21, 33).
const McsMatrix kTurnZ = frame({0, 1, 0}, {-1, 0, 0}, {0, 0, 1}, {10, 20, 30});

// Appends twelve doubles, 96 bytes: the three axes row by row, then the origin. Returning the same
// payload lets the callers below end with this call.
Payload& putMatrix(Payload& p, const McsMatrix& m) {
    for (const auto& row : m.m)
        for (double v : row) p.f64(v);
    return p;
}

Payload view206(const McsMatrix& m) {
    Payload p;
    // The reference refers to the local p, but the function returns by value, so the caller gets
    // its own copy.
    return putMatrix(p, m);
}

Payload view208(std::string_view name, uint16_t number, const McsMatrix& m) {
    Payload p;
    // The name takes bytes 0 to 29, the number bytes 30 and 31, and the matrix starts at 32, which
    // gives 128 bytes or 64 words. A name of 30 characters fills its field and leaves no room for
    // a zero byte.
    p.text(name).padTo(30).u16(number);
    return putMatrix(p, m);
}

// World coordinates move the points in both cases. The flag decides which matrix the MCS lines
// show: the inverse when it is 0, the matrix as read when it is 1.
TranslatorOptions world(bool outputMatrix = false) {
    TranslatorOptions o;
    o.worldCoordinates = 1;
    o.outputMatrix = outputMatrix ? 1 : 0;
    return o;
}

TEST(Frame, McsRowsAndWrittenPointsUnderTheThreeOptionCombinations) {
    IncBuilder b;
    b.record(206, view206(kTurnZ)).move(1, 1.0f, 2.0f, 3.0f);

    const Lines asRead = {"MCS/$",
                          "0.0000000000,1.0000000000,0.0000000000,$",
                          "-1.0000000000,0.0000000000,0.0000000000,$",
                          "0.0000000000,0.0000000000,1.0000000000,$",
                          "10.000000,20.000000,30.000000"};
    // The inverse has the axes transposed, and its origin is the negated dot product of the old
    // origin with the three axes: -(20), -(-10) and -(30), so (-20, 10, -30).
    const Lines inverse = {"MCS/$",
                           "0.0000000000,-1.0000000000,0.0000000000,$",
                           "1.0000000000,0.0000000000,0.0000000000,$",
                           "0.0000000000,0.0000000000,1.0000000000,$",
                           "-20.000000,10.000000,-30.000000"};
    const Lines viewPoint = {"MULTAX/OFF", "FEDRAT/IPM,2.000000", "GOTO/1.000000,2.000000,3.000000"};
    const Lines worldPoint = {"MULTAX/OFF", "FEDRAT/IPM,2.000000", "GOTO/8.000000,21.000000,33.000000"};
    auto join = [](Lines a, const Lines& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };

    // One input is run three times, so the differences come from the options alone. Points and MCS
    // rows are chosen separately: the third run pairs the matrix of the first with the points of
    // the second.
    EXPECT_EQ(body(run(b)), join(asRead, viewPoint));
    EXPECT_EQ(body(run(b, world())), join(inverse, worldPoint));
    EXPECT_EQ(body(run(b, world(true))), join(asRead, worldPoint));
}

TEST(Frame, InverseOfAZeroOriginWritesNegativeZeros) {
    IncBuilder b;
    b.record(206, view206(McsMatrix::identity()));
    // The inverse origin is a negated sum. For a zero origin that negates 0.0 to -0.0, and the
    // sign survives the formatting.
    const Lines expected = {"MCS/$",
                            "1.0000000000,0.0000000000,0.0000000000,$",
                            "0.0000000000,1.0000000000,0.0000000000,$",
                            "0.0000000000,0.0000000000,1.0000000000,$",
                            "-0.000000,-0.000000,-0.000000"};
    EXPECT_EQ(body(run(b, world())), expected);
    EXPECT_EQ(body(run(b)).back(), "0.000000,0.000000,0.000000");
}

TEST(Frame, WorldCoordinatesApplyTheIdentityBeforeAnyView) {
    IncBuilder b;
    b.move(1, -0.0f, 1.5f, -2.0f);
    EXPECT_EQ(body(run(b)).back(), "GOTO/-0.000000,1.500000,-2.000000");
    // The transform's sum turns -0.0 into 0.0; other values pass unchanged.
    EXPECT_EQ(body(run(b, world())).back(), "GOTO/0.000000,1.500000,-2.000000");
}

TEST(Frame, FixedAndDefaultToolAxesPrintAsTheViewsZAxisInWorldCoordinates) {
    // A turn about X. A tool axis of (0, 0, 1) in this view becomes the third row in world
    // coordinates, (0, -0.8, 0.6).
    const McsMatrix tilted = frame({1, 0, 0}, {0, 0.6, 0.8}, {0, -0.8, 0.6}, {0, 0, 0});
    // The axis passes through single precision before it is printed, so ten decimals show the
    // rounding of the float: -0.8 becomes -0.8000000119. The assertion below pins those digits
    // down.
    const std::string zAxis = fx(0.0f, 10) + "," + fx(static_cast<float>(-0.8), 10) + "," +
                              fx(static_cast<float>(0.6), 10);
    ASSERT_EQ(zAxis, "0.0000000000,-0.8000000119,0.6000000238");

    IncBuilder b;
    b.record(206, view206(tilted));
    b.fields(15, {0, 0, 0, 0, 0, 1});
    b.move(1, 0, 0, 0);
    TranslatorOptions o = world();
    // Without this option record 1, which carries no axis of its own, would have no axis line to
    // check.
    o.toolVectors = 1;
    const Lines out = body(run(b, o));
    // Five MCS lines fill indices 0 to 4, record 15 fills 5 to 10, and record 1 adds just its GOTO
    // pair at 11 and 12.
    ASSERT_EQ(out.size(), 5u + 6u + 2u) << ::testing::PrintToString(out);
    // Record 15: MULTAX, FEDRAT, the SRFVCT pair, the GOTO pair.
    EXPECT_EQ(out[5], "MULTAX/ON");
    EXPECT_EQ(out[9], "GOTO/0.000000,0.000000,0.000000,$");
    EXPECT_EQ(out[10], zAxis);
    // Record 1 with the default axis under five-axis output.
    EXPECT_EQ(out[11], "GOTO/0.000000,0.000000,0.000000,$");
    EXPECT_EQ(out[12], zAxis);
}

TEST(Frame, ViewInformationLinesComeOnlyWithNamedViews) {
    const double h = 1.0 / std::sqrt(2.0);
    // The Z axis (h, 0, h) leans halfway from the vertical towards X. Its direction within the XY
    // plane is 0 degrees and its height above the plane 45, while the identity's Z axis stands at
    // 90.
    const McsMatrix leaning = frame({h, 0, -h}, {0, 1, 0}, {h, 0, h}, {0, 0, 0});
    IncBuilder b;
    b.record(208, view208("TOP", 5, McsMatrix::identity()));
    b.record(208, view208("LEAN", 6, leaning));
    b.record(206, view206(McsMatrix::identity()));
    TranslatorOptions o;
    o.cviewInfo = 1;
    const Lines out = body(run(b, o));
    // A named view writes three information lines and five MCS lines, so the second view starts at
    // index 8 and record 206 at 16.
    ASSERT_EQ(out.size(), 8u + 8u + 5u) << ::testing::PrintToString(out);
    // The factor 57.29577951 is a little below 180/π: 90 and 45 degrees
    // come out a little low at ten decimals.
    const Lines top = {"PPRINT/CView 5, TOP", "PPRINT/ONXY=0.0000000000, FROMXY=89.9999999952",
                       "DEFCV/ONXY,0.0000000000,FROMXY,89.9999999952", "MCS/$"};
    const Lines lean = {"PPRINT/CView 6, LEAN", "PPRINT/ONXY=0.0000000000, FROMXY=44.9999999976",
                        "DEFCV/ONXY,0.0000000000,FROMXY,44.9999999976", "MCS/$"};
    EXPECT_EQ(Lines(out.begin(), out.begin() + 4), top);
    EXPECT_EQ(Lines(out.begin() + 8, out.begin() + 12), lean);
    EXPECT_EQ(out[16], "MCS/$");  // record 206: MCS only

    TranslatorOptions plain;
    // With the option off, the named view TOP starts straight with its MCS line.
    EXPECT_EQ(body(run(b, plain)).front(), "MCS/$");
}

TEST(Frame, NamedViewsFrom32767OnAreDroppedAndKeepTheFrame) {
    struct Case {
        // 32766 is the last number that is handled and 32767 the first that is dropped. 65535
        // would be -1 if the field were read as signed, and it must be dropped as well.
        uint16_t number;
        bool handled;
    } cases[] = {{32766, true}, {32767, false}, {65535, false}};
    for (const Case& c : cases) {
        IncBuilder b;
        // The turned frame comes first so that a dropped record 208 shows in the last line: the
        // point is then still moved by kTurnZ instead of by the identity.
        b.record(206, view206(kTurnZ));
        b.record(208, view208("SKIP", c.number, McsMatrix::identity()));
        b.move(1, 1.0f, 2.0f, 3.0f);
        TranslatorOptions o = world();
        o.cviewInfo = 1;
        const Lines out = body(run(b, o));
        // Record 206 writes 5 lines; a handled 208 adds 3 + 5 and resets the
        // frame to the identity.
        ASSERT_EQ(out.size(), 5u + (c.handled ? 8u : 0u) + 3u) << c.number;
        EXPECT_EQ(out.back(), c.handled ? "GOTO/1.000000,2.000000,3.000000"
                                        : "GOTO/8.000000,21.000000,33.000000")
            << c.number;
    }
}

TEST(Frame, ViewNameEndsAtItsZeroByteOrWithItsField) {
    TranslatorOptions o;
    o.cviewInfo = 1;
    IncBuilder full;
    // 16961 is "AB" in its two bytes, which must not join the name.
    full.record(208, view208("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123", 16961, McsMatrix::identity()));
    EXPECT_EQ(body(run(full, o)).front(), "PPRINT/CView 16961, ABCDEFGHIJKLMNOPQRSTUVWXYZ0123");

    IncBuilder cut;
    // The length 9 is given explicitly, because a view made from the literal alone would end at
    // the zero byte and leave out the junk that the reader has to ignore.
    cut.record(208, view208(std::string_view("SIDE\0junk", 9), 2, McsMatrix::identity()));
    EXPECT_EQ(body(run(cut, o)).front(), "PPRINT/CView 2, SIDE");
}

// A run context over an empty input, for calling a translation directly.
using Direct = test::Harness;

TEST(Frame, ViewLinesAreDeferredUnwrappedWhileDeferring) {
    Direct d;
    d.options.cviewInfo = 1;
    // Thirty decimals make the DEFCV line more than 80 characters long, so a wrap in the deferred
    // text would show up in the comparison.
    d.options.vectorPrecision = 30;
    d.state.deferOutput = 1;
    // Text that is already waiting has to stay in front of the new lines, which are appended to
    // it.
    d.state.deferredOutput = "OPERTN/1\n";
    Payload p = view208("V", 7, kTurnZ);
    translateViewRecord(*d.ctx, 208, ByteView(p.bytes.data(), p.bytes.size()));

    EXPECT_EQ(d.output(), "");
    const std::string z = fx(0.0, 30);
    const std::string one = fx(1.0, 30);
    const std::string angle = fx(0.0, 30);
    // Computed with the same shortened factor as in the translation, since an exact 90 would
    // differ within the thirty decimals.
    const std::string from = fx(std::atan2(1.0, 0.0) * 57.29577951, 30);
    const std::string expected = "OPERTN/1\n"
                                 "PPRINT/CView 7, V\n"
                                 "PPRINT/ONXY=" + angle + ", FROMXY=" + from + "\n" +
                                 "DEFCV/ONXY," + angle + ",FROMXY," + from + "\n" +
                                 "MCS/$\n" +
                                 z + "," + one + "," + z + ",$\n" +
                                 "-" + one + "," + z + "," + z + ",$\n" +
                                 z + "," + z + "," + one + ",$\n" +
                                 "10.000000,20.000000,30.000000\n";
    EXPECT_EQ(d.state.deferredOutput, expected);
    // The frame is stored all the same.
    EXPECT_EQ(d.modal.mcsMatrix.m, kTurnZ.m);
}

TEST(Frame, TransformsAgreeWithEachOther) {
    const McsMatrix inverse = invertFrame(kTurnZ);
    const McsMatrix expected = frame({0, -1, 0}, {1, 0, 0}, {0, 0, 1}, {-20, 10, -30});
    EXPECT_EQ(inverse.m, expected.m);

    const Vec3f p{1.0f, 2.0f, 3.0f};
    // Two routes from view to world: going into the frame of the inverse, and coming out of the
    // frame itself. Both have to give (8, 21, 33) exactly, which small whole numbers allow.
    const Vec3f viaInverse = toFrame(p, inverse, false);
    const Vec3f direct = fromFrame(p, kTurnZ, false);
    EXPECT_EQ(viaInverse.x, 8.0f);
    EXPECT_EQ(viaInverse.y, 21.0f);
    EXPECT_EQ(viaInverse.z, 33.0f);
    EXPECT_EQ(direct.x, 8.0f);
    EXPECT_EQ(direct.y, 21.0f);
    EXPECT_EQ(direct.z, 33.0f);

    // A frame turned 30 degrees about (1, 1, 1)/√3: the surface vector in
    // the view's axes is the same bit for bit from the matrix as read and
    // from its stored inverse.
    const double c = std::cos(M_PI / 6), s = std::sin(M_PI / 6), t = 1 - c, u = 1 / std::sqrt(3.0);
    // The rows have irrational entries on purpose. With the zeros and ones of kTurnZ, a different
    // order of additions or an extra rounding would go unnoticed.
    const McsMatrix turned = frame({t * u * u + c, t * u * u - s * u, t * u * u + s * u},
                                   {t * u * u + s * u, t * u * u + c, t * u * u - s * u},
                                   {t * u * u - s * u, t * u * u + s * u, t * u * u + c}, {1, 2, 3});
    const Vec3f v{0.3f, -0.5f, 0.8f};
    const Vec3f a = surfaceVectorToFrame(v, turned, false);
    const Vec3f b = surfaceVectorToFrame(v, invertFrame(turned), true);
    EXPECT_EQ(a.x, b.x);
    EXPECT_EQ(a.y, b.y);
    EXPECT_EQ(a.z, b.z);
    const auto& r = turned.m;
    // The expected value is the dot product with an axis row, summed in double and narrowed to
    // float once at the end. Narrowing earlier could change the last bit.
    EXPECT_EQ(a.x, static_cast<float>(r[0][0] * v.x + r[0][1] * v.y + r[0][2] * v.z));
    EXPECT_EQ(a.z, static_cast<float>(r[2][0] * v.x + r[2][1] * v.y + r[2][2] * v.z));

    const Vec3f same = surfaceVectorToFrame(v, McsMatrix::identity(), false);
    EXPECT_EQ(same.x, v.x);
    EXPECT_EQ(same.y, v.y);
    EXPECT_EQ(same.z, v.z);
}

}  // namespace
}  // namespace zeftran
