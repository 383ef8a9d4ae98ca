// Cutter shapes, the tools file and the primitives of a swept tool.
#include "sim/Cutter.h"

#include <cmath>
#include <numbers>
#include <sstream>

#include "toolpath/AptReader.h"

namespace zeftran::sim {

namespace {

// Turns a CUTTER statement and a tools file into a tool shape, and that shape into convex
// primitives swept along a move. cutterShape settles diameter, corner, tapers and flute length
// once, and the primitive builders rely on the limits it enforces. cuttingPrimitives covers the
// tool from the tip to the flute length, and assemblyPrimitives continues from exactly there with
// the shank and holder. drillPrimitives is a separate path that uses the diameter and flute length
// alone. The builders append to the caller's list and leave what is already in it.
std::vector<double> cutterValues(const std::string& text) {
    std::vector<double> v;
    size_t slash = text.find('/');
    if (slash == std::string::npos) return v;
    std::string rest = text.substr(slash + 1);
    std::stringstream ss(rest);
    std::string field;
    while (std::getline(ss, field, ',')) {
        size_t b = field.find_first_not_of(" \t"), e = field.find_last_not_of(" \t");
        double x = 0.0;
        // Reading stops at the first blank or unreadable field instead of skipping it, since the
        // values are used by position: "CUTTER/10,2,,5" gives 10 and 2, and the 5 does not slide
        // into third place.
        if (b == std::string::npos || !apt::parseNumber(std::string_view(field).substr(b, e - b + 1), x)) break;
        v.push_back(x);
    }
    return v;
}

}  // namespace

// The flute length is settled in steps: h of the seven-value form, else three diameters, then a
// positive override, then a minimum set by the corner. For diameter 10, corner 2 and no gauge
// length, the flutes are 30 long, the gauge 50, the shank 20, and the holder 40 across and 60
// long.
CutterShape cutterShape(double diameter, double cornerRadius, const std::string& cutter, double gaugeLength,
                        const std::vector<AssemblyPiece>* assembly, double fluteOverride) {
    CutterShape c;
    c.diameter = std::isfinite(diameter) && diameter > 0.0 ? diameter : 0.0;
    // The corner cannot exceed the radius: a corner of 8 on a diameter of 10 becomes 5, which is a
    // ball.
    c.cornerRadius = std::isfinite(cornerRadius) && cornerRadius > 0.0 ? std::min(cornerRadius, c.diameter / 2) : 0.0;
    std::vector<double> v = cutterValues(cutter);
    // CUTTER/d,r,e,f,alpha,beta,h: the height h is the cutting length.
    if (v.size() >= 7 && v[6] > 0.0) c.fluteLength = v[6];
    if (!(c.fluteLength > 0.0)) c.fluteLength = 3.0 * c.diameter;
    if (fluteOverride > 0.0) c.fluteLength = fluteOverride;
    // With at least two corner radii of flute, the straight part above the corner, fluteLength -
    // cornerRadius, stays positive.
    c.fluteLength = std::max(c.fluteLength, c.cornerRadius * 2.0);
    // Shorter forms count as having no taper. A nonzero angle below therefore implies seven
    // values, which is what makes reading v[2] valid.
    const double alpha = v.size() >= 7 ? v[4] : 0.0, beta = v.size() >= 7 ? v[5] : 0.0;
    if (c.diameter > 0.0 && (alpha != 0.0 || beta != 0.0)) {
        const double degree = std::numbers::pi / 180.0;
        // Tapers combined with a corner, or with angles outside 0 up to but not including 90
        // degrees, where the tangent is unusable, leave both taper fields at 0. The tool is then
        // built as a straight one and the note says so.
        if (c.cornerRadius > 0.0 || alpha < 0.0 || alpha >= 90.0 || beta < 0.0 || beta >= 90.0) {
            c.note = "taper not simulated";
        } else {
            // e is a radius and replaces d / 2, so the shank and holder defaults below also follow
            // the new diameter.
            if (v[2] > 0.0) c.diameter = 2.0 * v[2];
            // For a diameter of 10 and an angle of 45 degrees the point is 5 high.
            c.pointHeight = c.diameter / 2 * std::tan(alpha * degree);
            c.taper = std::tan(beta * degree);
            c.fluteLength = std::max(c.fluteLength, c.pointHeight);
        }
    }
    if (c.diameter == 0.0) {
        // No CUTTER: a needle along the path, with nothing known above it.
        c.fluteLength = 50.0;
        return c;
    }
    if (assembly && !assembly->empty()) {
        // The file's pieces replace the default shank and holder together, and the gauge length
        // then has no effect.
        c.pieces = *assembly;
        return c;
    }
    double gauge = std::isfinite(gaugeLength) && gaugeLength > 0.0 ? gaugeLength : 5.0 * c.diameter;
    // Keeps the default shank at least one diameter long even when the gauge length is shorter
    // than the flutes.
    gauge = std::max(gauge, c.fluteLength + c.diameter);
    c.pieces.push_back({c.diameter, c.diameter, gauge - c.fluteLength, false});
    c.pieces.push_back({c.diameter + 30.0, c.diameter + 30.0, 60.0, true});
    return c;
}

// Results are stored line by line, so after a failure `out` still holds what the lines before it
// gave.
bool parseToolAssemblies(const std::string& text, ToolAssemblies& out, std::string& error) {
    std::stringstream in(text);
    std::string line;
    // The counter advances on blank and comment lines too, so the number in an error matches the
    // file.
    for (size_t n = 1; std::getline(in, line); ++n) {
        size_t hash = line.find('#');
        if (hash != std::string::npos) line.resize(hash);
        std::stringstream ls(line);
        std::string tool, part;
        if (!(ls >> tool)) continue;
        auto fail = [&](const std::string& why) {
            error = "line " + std::to_string(n) + ": " + why;
            return false;
        };
        if (tool.size() < 2 || (tool[0] != 'T' && tool[0] != 't')) return fail("a line starts with T<number>, not " + tool);
        int number = 0;
        try {
            size_t used = 0;
            number = std::stoi(tool.substr(1), &used);
            // std::stoi stops quietly at the first character it cannot use: "T1x" gives 1 with one
            // character used out of two, and this comparison rejects it. Having no digits, or a
            // number too big for int, throws instead.
            if (used != tool.size() - 1) return fail("a line starts with T<number>, not " + tool);
        } catch (...) {
            return fail("a line starts with T<number>, not " + tool);
        }
        if (!(ls >> part)) return fail("flute, shank or holder after " + tool);
        std::vector<double> v;
        std::string word;
        while (ls >> word) {
            double x = 0.0;
            if (!apt::parseNumber(word, x) || !(x > 0.0) || !std::isfinite(x)) return fail("not a positive number: " + word);
            v.push_back(x);
        }
        if (part == "flute") {
            if (v.size() != 1) return fail("flute takes a length");
            // A repeated flute line replaces the earlier length, whereas repeated shank and holder
            // lines add pieces.
            out.flutes[number] = v[0];
        } else if (part == "shank" || part == "holder") {
            AssemblyPiece p;
            // Set first because the assignments below rebuild the whole piece and carry this flag
            // over.
            p.holder = part == "holder";
            if (v.size() == 2) p = {v[0], v[0], v[1], p.holder};
            else if (v.size() == 3) p = {v[0], v[1], v[2], p.holder};
            else return fail(part + " takes a diameter and a length, or two diameters and a length");
            out.pieces[number].push_back(p);
        } else {
            return fail("flute, shank or holder, not " + part);
        }
    }
    return true;
}

void cuttingPrimitives(const CutterShape& c, Vec3 tip, Vec3 axis, Vec3 move, double tolerance,
                       std::vector<Primitive>& out) {
    double R = c.diameter / 2, rc = c.cornerRadius, L = c.fluteLength;
    if (!(R > 0.0)) {
        // A point tool (no CUTTER): a thin needle, so that its path still shows.
        out.push_back(sweptCylinder(tip, axis, 1e-3, L > 0.0 ? L : 1.0, move));
        return;
    }
    if (c.pointHeight > 0.0 || c.taper > 0.0) {
        // A side taper without a point gives h = 0. The cone is then skipped, and with it the
        // division by pointHeight.
        const double h = std::min(c.pointHeight, L);
        if (h > 0.0) out.push_back(sweptCone(tip, axis, 0.0, R * h / c.pointHeight, h, move));
        if (L - h <= 0.0) return;
        // With R 5, a point 5 high, flutes of 30 and a taper of 0.1, the side widens from 5 to
        // 7.5, the same value cuttingRadius gives.
        if (c.taper > 0.0) out.push_back(sweptCone(tip + h * axis, axis, R, R + (L - h) * c.taper, L - h, move));
        else out.push_back(sweptCylinder(tip + h * axis, axis, R, L - h, move));
        return;
    }
    if (rc <= 0.0) {
        out.push_back(sweptCylinder(tip, axis, R, L, move));
        return;
    }
    double inner = R - rc;
    // A relative limit, so that a corner equal to the radius but for rounding still counts as a
    // ball.
    if (inner <= 1e-9 * R) {
        Vec3 centre = tip + rc * axis;
        out.push_back(sweptCylinder(centre, axis, R, L - rc, move));
        out.push_back(sweptBall(centre, rc, move));
        return;
    }
    // Along a grid axis the bull nose has closed forms for the rays along
    // it, and across it when the move keeps its height; the tilted form
    // serves the other rays.
    unsigned char exact = 0;
    const double ac[3] = {axis.x, axis.y, axis.z};
    for (int k = 0; k < 3; ++k)
        if (std::fabs(ac[k]) == 1.0 && ac[(k + 1) % 3] == 0.0 && ac[(k + 2) % 3] == 0.0) {
            out.push_back(sweptBullNose(tip, k, ac[k], R, rc, L, move));
            // `grids` has one bit for each of the three ray directions; a set bit means this
            // primitive answers for rays in that direction. All three set, 7, means the closed
            // form is enough.
            exact = out.back().grids;
        }
    if (exact == 7) return;
    out.push_back(sweptTiltedBullNose(tip, axis, R, rc, L, move, std::max(tolerance, 1e-6) / 10));
    // Leaves the tilted form the directions the closed form does not serve: if `exact` is 4, this
    // becomes 3.
    out.back().grids = static_cast<unsigned char>(7 & ~exact);
}

void assemblyPrimitives(const CutterShape& c, Vec3 tip, Vec3 axis, Vec3 move, std::vector<Primitive>& out) {
    double h = c.fluteLength;
    for (const AssemblyPiece& p : c.pieces) {
        // Marks where this piece starts in the list, so that the tagging below leaves earlier
        // primitives alone.
        size_t first = out.size();
        if (p.lowerDiameter == p.upperDiameter) {
            out.push_back(sweptCylinder(tip + h * axis, axis, p.lowerDiameter / 2, p.length, move));
        } else {
            for (int k = 0; k < 4; ++k) {
                // A cone from 40 to 80 over a length of 40 becomes four cylinders of 50, 60, 70
                // and 80, each 10 long.
                double d0 = p.lowerDiameter + (p.upperDiameter - p.lowerDiameter) * k / 4;
                double d1 = p.lowerDiameter + (p.upperDiameter - p.lowerDiameter) * (k + 1) / 4;
                out.push_back(sweptCylinder(tip + (h + p.length * k / 4) * axis, axis, std::max(d0, d1) / 2,
                                            p.length / 4, move));
            }
        }
        for (size_t k = first; k < out.size(); ++k) out[k].tag = p.holder ? 1 : 0;
        h += p.length;
    }
}

void drillPrimitives(const CutterShape& c, Vec3 from, Vec3 to, Vec3 axis, std::vector<Primitive>& out) {
    double R = c.diameter > 0.0 ? c.diameter / 2 : 1e-3;
    // 59 degrees is half the 118 degree point angle; a radius of 5 gives a point about 3 high.
    double point = R / std::tan(59.0 * std::numbers::pi / 180.0);
    double L = std::max(c.fluteLength, point + R);
    out.push_back(restingCone(to, axis, 0.0, R, point));
    out.push_back(restingCone(from, axis, 0.0, R, point));
    // The body starts where the point reaches full radius and sweeps the plunge, while the resting
    // cones shape both ends. L is at least point + R, so the body is at least one radius long.
    out.push_back(sweptCylinder(from + point * axis, axis, R, L - point, to - from));
}

}  // namespace zeftran::sim
