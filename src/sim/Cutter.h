// The tools of a simulation: the cutting part (flat, ball, bull nose or a
// drill's point) from the program's CUTTER, and the shank and holder above it
// from a tool-assembly file or from defaults; each as convex primitives swept
// along a move.
#pragma once

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "sim/Sweep.h"

namespace zeftran::sim {

// A cylinder or cone of the non-cutting part, stacked upwards.
struct AssemblyPiece {
    double lowerDiameter = 0.0, upperDiameter = 0.0, length = 0.0;
    bool holder = false;  // false: shank
};

struct CutterShape {
    double diameter = 0.0;      // at the bottom's edge (a tapered point: where the point meets the side)
    double cornerRadius = 0.0;  // 0 flat, diameter / 2 ball, between: bull nose
    double fluteLength = 0.0;   // cutting length from the tip
    // The seven-value CUTTER's tapers, without a corner radius: a cone point
    // from the tip up to `pointHeight` (where its radius is diameter / 2),
    // and a side whose radius grows by `taper` per unit of length above it.
    double pointHeight = 0.0;
    double taper = 0.0;
    std::string note;  // a form read only in part: what was left out
    // The cutting part's largest radius: at the top of a tapered side.
    double cuttingRadius() const { return diameter / 2 + taper * std::max(0.0, fluteLength - pointHeight); }
    std::vector<AssemblyPiece> pieces;  // above the flutes, bottom first
};

// The shape of the tool with `number` (-1 when none was loaded) cutting with
// the CUTTER text `cutter` ("CUTTER/10,2" or the seven-value form
// "CUTTER/d,r,e,f,a,b,h": a and b the bottom's angle from the plane across
// the axis and the side's from the axis, in degrees; with r = 0, a point of
// angle a from the tip to the radius e, or d / 2 when e is 0), its gauge
// length from LOADTL LENGTH (NaN when not given), and `assembly` entries from
// a tools file. Defaults (documented in the manual page): flutes 3 x D, a
// shank of D up to the gauge length (5 x D when not given, at least the
// flutes plus D), and a holder of D + 30 by 60 above it. Without a diameter
// the tool is a needle 50 long with no shank or holder.
CutterShape cutterShape(double diameter, double cornerRadius, const std::string& cutter, double gaugeLength,
                        const std::vector<AssemblyPiece>* assembly, double fluteOverride);

// A tools file: lines "T<n> flute L", "T<n> shank D L", "T<n> holder D L" and
// "T<n> holder D1 D2 L" (a cone), "#" comments. Pieces stack in the order
// given. False with `error` ("line N: ...") on a line it cannot read.
struct ToolAssemblies {
    std::map<int, std::vector<AssemblyPiece>> pieces;
    std::map<int, double> flutes;
};
bool parseToolAssemblies(const std::string& text, ToolAssemblies& out, std::string& error);

// The cutting part at the tip position `tip` with unit axis `axis` (from the
// tip towards the holder), swept by `move`; the ends of a ray's span on a
// tilted bull nose's corner are found within a tenth of `tolerance`.
void cuttingPrimitives(const CutterShape& c, Vec3 tip, Vec3 axis, Vec3 move, double tolerance,
                       std::vector<Primitive>& out);
// The shank and the holder at the same pose; a cone is covered by cylinders
// of its wider end in four steps (never smaller than the cone).
void assemblyPrimitives(const CutterShape& c, Vec3 tip, Vec3 axis, Vec3 move, std::vector<Primitive>& out);
// A drill of the cutter's diameter with a 118° point plunging from `from` to
// `to` (tip positions) along `axis`.
void drillPrimitives(const CutterShape& c, Vec3 from, Vec3 to, Vec3 axis, std::vector<Primitive>& out);

}  // namespace zeftran::sim
