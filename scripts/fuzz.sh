#!/bin/sh
# Runs a libFuzzer target for SECONDS (default 600): the translator over INC
# files (TARGET translate, the default, seeded from fuzz/corpus) or one of
# the targets over APT text (apt-reader, report, plot, view, seeded from
# fuzz/apt_corpus, tests/data/hostile and the examples). New inputs go to
# build/fuzz/corpus[-TARGET]; crashes to build/fuzz/artifacts[-TARGET].
set -eu
cd "$(dirname "$0")/.."
seconds=${1:-600}
target=${2:-translate}
scripts/install-deps.sh
if ! dpkg-query -W -f='${Status}' clang-14 libclang-rt-14-dev 2>/dev/null | grep -q "install ok installed"; then
  if [ "$(id -u)" -eq 0 ]; then SUDO=""; else SUDO="sudo"; fi
  $SUDO apt-get install -y -q clang-14 libclang-rt-14-dev
fi
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz
case "$target" in
  translate)
    mkdir -p build/fuzz/corpus build/fuzz/artifacts
    exec build/fuzz/zeftran-fuzz -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 \
      -artifact_prefix=build/fuzz/artifacts/ build/fuzz/corpus fuzz/corpus ;;
  apt-reader|report|plot|view)
    mkdir -p "build/fuzz/corpus-$target" "build/fuzz/artifacts-$target"
    # Qt's font set-up keeps memory to the end: no leak check.
    QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=0 exec "build/fuzz/zeftran-fuzz-$target" \
      -max_total_time="$seconds" -rss_limit_mb=3000 -timeout=30 -max_len=8192 -print_final_stats=1 \
      -artifact_prefix="build/fuzz/artifacts-$target/" "build/fuzz/corpus-$target" \
      fuzz/apt_corpus tests/data/hostile examples ;;
  *)
    echo "usage: scripts/fuzz.sh [SECONDS] [translate|apt-reader|report|plot|view]" >&2
    exit 2 ;;
esac
