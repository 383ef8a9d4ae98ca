#!/bin/sh
# Starts zeftran under a virtual X server (Xvfb) and saves screenshots of the
# options dialog, of the progress window and of the viewer: a drilling
# program in the front view with its holes at depth, the lathe example with
# its thread, the five-axis example with the cutter drawn during play, a
# measurement and a section:
#   scripts/screenshots.sh [OUTPUT_DIR]      (default docs/images)
# Builds the release preset first, unless ZEFTRAN_EXE names a built program
# (the viewer is then taken from beside it, or from ZEFTRAN_VIEW_EXE);
# installs Xvfb, xwininfo and ImageMagick's import when they are missing.
set -eu
cd "$(dirname "$0")/.."
out=${1:-docs/images}

scripts/install-deps.sh
missing=""
command -v Xvfb >/dev/null 2>&1 || missing="$missing xvfb"
command -v xwininfo >/dev/null 2>&1 || missing="$missing x11-utils"
command -v import >/dev/null 2>&1 || missing="$missing imagemagick"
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

echo "Screenshots written to $out: dialog.png, progress.png, view-drilling.png, view-lathe.png," \
  "view-five_axis.png, view-measure.png, view-section.png"
