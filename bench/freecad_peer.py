#!/usr/bin/python3
# The peer of the simulation benchmark: FreeCAD's PathSimulator (Debian
# package freecad-python3, not a dependency of zeftran) on the same 3-axis
# program, stock and resolution. Prints its time and its removed volume (the
# volume of the cut region's mesh).
#   python3 bench/freecad_peer.py PROGRAM.apt RESOLUTION
# (zeftran-bench-sim SIM GEN DIR write leaves the program in DIR.)
import sys
import time

sys.path.append("/usr/lib/freecad-python3/lib")
import FreeCAD  # noqa: E402
import Part  # noqa: E402
import Path  # noqa: E402
import PathSimulator  # noqa: E402

V = FreeCAD.Vector
apt, res = sys.argv[1], float(sys.argv[2])
moves, rapid = [], False
for line in open(apt):
    line = line.strip()
    if line.startswith("CUTTER/"):
        moves.append(("tool", [float(x) for x in line[7:].split(",")]))
    elif line == "RAPID":
        rapid = True
    elif line.startswith("GOTO/"):
        moves.append(("G0" if rapid else "G1", [float(t) for t in line[5:].split(",")[:3]]))
        rapid = False

start = time.time()
sim = PathSimulator.PathSim()
sim.BeginSimulation(Part.makeBox(100, 80, 30, V(0, 0, -30)), res)
pos = FreeCAD.Placement(V(0, 0, 50), FreeCAD.Rotation())
count = 0
for kind, v in moves:
    if kind == "tool":
        d, r = v[0], (v[1] if len(v) > 1 else 0.0)
        shape = Part.makeCylinder(d / 2, 3 * d)
        if r > 0:
            shape = Part.makeSphere(r, V(0, 0, r)).fuse(Part.makeCylinder(d / 2, 3 * d - r, V(0, 0, r))).removeSplitter()
        sim.SetToolShape(shape, res)
        continue
    pos = sim.ApplyCommand(pos, Path.Command(kind, {"X": v[0], "Y": v[1], "Z": v[2]}))
    count += 1
simulated = time.time()
outer, inner = sim.GetResultMesh()
print("PathSimulator: %d moves at %.2f mm in %.2f s (mesh %.2f s), removed %.1f"
      % (count, res, simulated - start, time.time() - simulated, inner.Volume))
