#!/bin/sh
# Starts zeftran under a virtual X server (Xvfb) and saves screenshots of the
# options dialog, of the progress window and of the viewer: a drilling
# program in the front view with its holes at depth, the lathe example with
# its thread, the five-axis example with the cutter drawn during play, a
# measurement and a section; and of its simulation mode: a 3-axis pocket with
# a dome finish, five-axis passes with the tool drawn, the lathe example, and
# a gouge against a part in deviation colours:
#   scripts/screenshots.sh [OUTPUT_DIR]      (default docs/images)
# Builds the release preset first, unless ZEFTRAN_EXE names a built program
# (the viewer is then taken from beside it, or from ZEFTRAN_VIEW_EXE);
# installs Xvfb, xwininfo, ImageMagick's import and Mesa's software renderer
# when they are missing.
set -eu
cd "$(dirname "$0")/.."
out=${1:-docs/images}

scripts/install-deps.sh
missing=""
command -v Xvfb >/dev/null 2>&1 || missing="$missing xvfb"
command -v xwininfo >/dev/null 2>&1 || missing="$missing x11-utils"
command -v import >/dev/null 2>&1 || missing="$missing imagemagick"
# Mesa's software renderer, for the simulation mode's OpenGL under Xvfb.
dpkg-query -W -f='${Status}' libgl1-mesa-dri 2>/dev/null | grep -q "install ok installed" ||
  missing="$missing libgl1-mesa-dri"
if [ -n "$missing" ]; then
  if [ "$(id -u)" -eq 0 ]; then SUDO=""; else SUDO="sudo"; fi
  echo "Installing:$missing"
  $SUDO apt-get update -q
  # shellcheck disable=SC2086
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q --no-install-recommends $missing
fi

if [ -n "${ZEFTRAN_EXE:-}" ]; then
  exe=$ZEFTRAN_EXE
else
  cmake --preset release >/dev/null
  cmake --build --preset release --target zeftran zeftran_help zeftran-view
  exe=$PWD/build/release/zeftran
fi
view=${ZEFTRAN_VIEW_EXE:-$(dirname "$exe")/zeftran-view}

work=$(mktemp -d)
xvfb_pid=""
app_pid=""
cleanup() {
  if [ -n "$app_pid" ]; then kill "$app_pid" 2>/dev/null || true; fi
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT INT TERM

# A display number nobody uses.
n=90
while [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ]; do n=$((n + 1)); done
Xvfb ":$n" -screen 0 1024x768x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
export DISPLAY=":$n"
tries=0
until xwininfo -root >/dev/null 2>&1; do
  tries=$((tries + 1))
  [ $tries -gt 100 ] && { echo "Xvfb did not start" >&2; exit 1; }
  sleep 0.1
done

# The window whose title is exactly $1, or nothing.
window_id() {
  xwininfo -root -tree | awk -v t="\"$1\":" 'index($0, t) { print $1; exit }'
}

# Waits up to ten seconds for the window titled $1 and prints its id.
wait_window() {
  i=0
  while [ $i -lt 200 ]; do
    id=$(window_id "$1")
    [ -n "$id" ] && { echo "$id"; return 0; }
    i=$((i + 1))
    sleep 0.05
  done
  echo "no window \"$1\" appeared" >&2
  return 1
}

mkdir -p "$out"
out=$(cd "$out" && pwd)
# A settings store of its own, so that the shot shows the default precisions.
export XDG_CONFIG_HOME="$work/config"

# The options dialog, opened with -D over the shipped example.
cp examples/pocket.inc "$work/pocket.inc"
(cd "$work" && exec "$exe" -D -I pocket.inc -O pocket.apt) &
app_pid=$!
id=$(wait_window "VELMARC  INC --> APT tiedostokääntäjä")
sleep 0.5
import -window "$id" "$out/dialog.png"
kill "$app_pid"
wait "$app_pid" 2>/dev/null || true
app_pid=""

# The progress window: a large input made of the example's records repeated;
# the program is stopped while the shot is taken.
head -c 94 examples/pocket.inc >"$work/big.inc"
tail -c +95 examples/pocket.inc >"$work/body"
i=0
while [ $i -lt 20 ]; do
  cat "$work/body" "$work/body" >"$work/body2"
  mv "$work/body2" "$work/body"
  i=$((i + 1))
done
cat "$work/body" >>"$work/big.inc"
rm "$work/body"
"$exe" -I "$work/big.inc" -O "$work/big.apt" &
app_pid=$!
id=$(wait_window "VELMARC INC --> APT Muuttaa file format...")
sleep 0.3
# A fast machine may finish first: the shot is then left as it was.
if kill -STOP "$app_pid" 2>/dev/null; then
  import -window "$id" "$out/progress.png"
  kill -CONT "$app_pid"
else
  echo "the translation ended before its progress window was shot: progress.png kept" >&2
fi
wait "$app_pid" || true
app_pid=""

# The viewer, which saves its own window once the file is shown and
# arranged as the options after --screenshot say.
# A plate drilled on a bolt circle and a row, 12 mm deep from a 2 mm rapid
# level, 10 mm clearance, with a peck-drilled row 30 mm deep.
{
  printf 'PARTNO/PLATE-DRILLING\r\nUNITS/MM\r\n'
  printf 'CUTTER/8.500000\r\nLOADTL/3\r\nSPINDL/RPM,1800,CLW\r\nCOOLNT/FLOOD\r\n'
  printf 'RAPID\r\nGOTO/0.000000,0.000000,50.000000\r\n'
  printf 'CYCLE/DRILL,FEDTO,-12.000000,MMPM,180.000000,RAPTO,2.000000,RTRCTO,10.000000\r\n'
  awk 'BEGIN { for (k = 0; k < 8; k++) { a = k * 3.14159265358979 / 4;
    printf "GOTO/%.6f,%.6f,0.000000\r\n", 60 + 30 * cos(a), 40 + 30 * sin(a) } }'
  printf 'CYCLE/OFF\r\nCUTTER/6.800000\r\nLOADTL/5\r\nSPINDL/RPM,2400,CLW\r\n'
  printf 'CYCLE/DEEP,FEDTO,-30.000000,MMPM,150.000000,INCR,8.000000,RAPTO,2.000000,RTRCTO,10.000000\r\n'
  awk 'BEGIN { for (k = 0; k < 6; k++) printf "GOTO/%.6f,-20.000000,0.000000\r\n", 10 + 20 * k }'
  printf 'CYCLE/OFF\r\nRAPID\r\nGOTO/0.000000,0.000000,50.000000\r\nEND\r\nFINI\r\n'
} >"$work/drilling.apt"
# A dome finished with a ball cutter in zigzag passes along X.
awk 'BEGIN {
  printf "PARTNO/DOME\r\nUNITS/MM\r\nCUTTER/10.000000,5.000000\r\nLOADTL/7\r\n"
  printf "SPINDL/RPM,8000,CLW\r\nFEDRAT/MMPM,1500.000000\r\nRAPID\r\nGOTO/-40.000000,-40.000000,30.000000\r\n"
  for (j = 0; j <= 40; j++) {
    y = -40 + 2 * j
    for (i = 0; i <= 40; i++) {
      x = -40 + 2 * (j % 2 ? 40 - i : i)
      r2 = 1600 - x * x - y * y
      z = r2 > 0 ? sqrt(r2) - 20 : -20
      if (z < -20) z = -20
      printf "GOTO/%.6f,%.6f,%.6f\r\n", x, y, z
    }
  }
  printf "RAPID\r\nGOTO/40.000000,40.000000,30.000000\r\nEND\r\nFINI\r\n"
}' >"$work/dome.apt"
shot() {
  name=$1
  shift
  timeout 60 "$view" "$@" --screenshot "$out/view-$name.png"
}
shot drilling "$work/drilling.apt" --preset front
shot lathe examples/lathe.inc --play 0.985
shot five_axis examples/five_axis.inc --play 0.3
shot measure "$work/dome.apt" --preset front --measure 829,849
shot section "$work/dome.apt" --section z=5 --colour z

# The simulation mode, which saves the window once the stock is simulated.
# A Z-level pocket around a dome (a sphere of radius 60 whose cap stands 18
# above the floor at Z -20), then a ball-end raster over the dome.
awk 'BEGIN {
  R = 60; floor = -20; cap = -2; cx = 50; cy = 40; cz = cap - R
  printf "PARTNO/POCKET DOME\r\nUNITS/MM\r\nLOADTL/1,LENGTH,100\r\nCUTTER/10.000000\r\n"
  printf "SPINDL/RPM,8000,CLW\r\nFEDRAT/MMPM,2000.000000\r\nRAPID\r\nGOTO/5.000000,5.000000,10.000000\r\n"
  for (z = -2; z >= floor - 1e-9; z -= 2) {
    d = z - cz; rz = z >= cap ? 0 : (R * R - d * d > 0 ? sqrt(R * R - d * d) : 0)
    keep = rz > 0 ? rz + 5.5 : 0
    for (y = 5; y <= 75 + 1e-9; y += 4) {
      dy = y - cy; if (dy < 0) dy = -dy
      printf "RAPID\r\nGOTO/5.000000,%.6f,5.000000\r\nGOTO/5.000000,%.6f,%.6f\r\n", y, y, z
      if (keep > dy) {
        h = sqrt(keep * keep - dy * dy)
        printf "GOTO/%.6f,%.6f,%.6f\r\nRAPID\r\nGOTO/%.6f,%.6f,5.000000\r\n", cx - h, y, z, cx - h, y
        printf "RAPID\r\nGOTO/%.6f,%.6f,5.000000\r\nGOTO/%.6f,%.6f,%.6f\r\n", cx + h, y, cx + h, y, z
      }
      printf "GOTO/95.000000,%.6f,%.6f\r\nRAPID\r\nGOTO/95.000000,%.6f,5.000000\r\n", y, z, y
    }
  }
  printf "LOADTL/2,LENGTH,100\r\nCUTTER/6.000000,3.000000\r\nSPINDL/RPM,12000,CLW\r\n"
  printf "FEDRAT/MMPM,3000.000000\r\nRAPID\r\nGOTO/15.000000,5.000000,10.000000\r\n"
  rb = 3; n = 0
  for (y = cy - 35; y <= cy + 35 + 1e-9; y += 0.5) {
    for (k = 0; k <= 140; k++) {
      x = n % 2 ? 85 - 0.5 * k : 15 + 0.5 * k
      tip = floor; r = sqrt((x - cx) ^ 2 + (y - cy) ^ 2)
      if (r < R + rb) { c = sqrt((R + rb) ^ 2 - r * r); if (cz + c - rb > tip) tip = cz + c - rb }
      printf "GOTO/%.6f,%.6f,%.6f\r\n", x, y, tip
    }
    n++
  }
  printf "RAPID\r\nGOTO/50.000000,40.000000,20.000000\r\nEND\r\nFINI\r\n"
}' >"$work/pocket-dome.apt"
# Five-axis passes of a flat end mill tilting to and fro along X.
awk 'BEGIN {
  printf "PARTNO/FIVE AXIS\r\nUNITS/MM\r\nLOADTL/1\r\nCUTTER/10.000000\r\nSPINDL/RPM,8000,CLW\r\n"
  printf "FEDRAT/MMPM,1500.000000\r\n"
  for (n = 0; n < 5; n++) {
    y = 10 + 10 * n; z = -3 - 0.5 * n
    for (k = 0; k <= 60; k++) {
      x = -10 + 2 * k; a = 35 * 3.14159265358979 / 180 * sin(x / 120 * 2 * 3.14159265358979)
      if (k == 0) printf "RAPID\r\nGOTO/%.6f,%.6f,%.6f,%.10f,0.0000000000,%.10f\r\n", x, y, z + 20, sin(a), cos(a)
      printf "GOTO/%.6f,%.6f,%.6f,%.10f,0.0000000000,%.10f\r\n", x, y, z, sin(a), cos(a)
    }
    printf "RAPID\r\nGOTO/%.6f,%.6f,%.6f,%.10f,0.0000000000,%.10f\r\n", x, y, z + 20, sin(a), cos(a)
  }
  printf "END\r\nFINI\r\n"
}' >"$work/five-axis.apt"
# Facing down to a part whose top lies at Z -5: one pass 0.6 too deep, and
# the last part of the top left as it was.
{
  printf 'PARTNO/FACING\r\nUNITS/MM\r\nLOADTL/1\r\nCUTTER/10.000000\r\nSPINDL/RPM,3000,CLW\r\n'
  printf 'FEDRAT/MMPM,800.000000\r\nRAPID\r\nGOTO/-6.000000,0.000000,5.000000\r\n'
  for y in 0 8 16; do
    printf 'GOTO/-6.000000,%s.000000,-5.000000\r\nGOTO/66.000000,%s.000000,-5.000000\r\n' $y $y
  done
  printf 'GOTO/66.000000,24.000000,-5.600000\r\nGOTO/-6.000000,24.000000,-5.600000\r\n'
  printf 'RAPID\r\nGOTO/-6.000000,24.000000,5.000000\r\nEND\r\nFINI\r\n'
} >"$work/facing.apt"
awk 'BEGIN {
  split("0 60", X); split("0 40", Y); split("-15 -5", Z)
  n = split("1 3 4 2 5 6 8 7 1 2 6 5 3 7 8 4 1 5 7 3 2 4 8 6", f)
  print "solid part"
  for (q = 0; q < 6; q++) for (t = 0; t < 2; t++) {
    print "facet normal 0 0 0\nouter loop"
    for (v = 0; v < 3; v++) {
      c = f[q * 4 + 1 + (v == 0 ? 0 : v + t)] - 1
      printf "vertex %s %s %s\n", X[c % 2 + 1], Y[int(c / 2) % 2 + 1], Z[int(c / 4) + 1]
    }
    print "endloop\nendfacet"
  }
  print "endsolid part"
}' >"$work/part.stl"
simshot() {
  name=$1
  shift
  timeout 120 "$view" "$@" --simulate --screenshot "$out/sim-$name.png"
}
simshot pocket-dome "$work/pocket-dome.apt" --sim-stock 0,0,-30,100,80,0 --preset iso
simshot five-axis "$work/five-axis.apt" --sim-stock 0,0,-20,100,60,0 --play 0.62 --preset iso
simshot lathe examples/lathe.inc --play 0.45 --preset iso
simshot gouge "$work/facing.apt" --sim-stock 0,0,-15,60,40,0 --sim-part "$work/part.stl" \
  --sim-tolerance 0.1 --preset iso

echo "Screenshots written to $out: dialog.png, progress.png, view-drilling.png, view-lathe.png," \
  "view-five_axis.png, view-measure.png, view-section.png, sim-pocket-dome.png, sim-five-axis.png," \
  "sim-lathe.png, sim-gouge.png"
