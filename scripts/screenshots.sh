#!/bin/sh
# Starts zeftran under a virtual X server (Xvfb) and saves screenshots of the
# options dialog, of the progress window and of the viewer on the five-axis
# and the lathe example:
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
while [ $i -lt 18 ]; do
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
kill -STOP "$app_pid"
import -window "$id" "$out/progress.png"
kill -CONT "$app_pid"
wait "$app_pid" || true
app_pid=""

# The viewer, which saves its own window once the file is shown.
for name in five_axis lathe; do
  timeout 60 "$view" "examples/$name.inc" --screenshot "$out/view-$name.png"
done

echo "Screenshots written to $out: dialog.png, progress.png, view-five_axis.png, view-lathe.png"
