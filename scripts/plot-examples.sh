#!/bin/sh
# Translates every shipped example (examples/*.inc) with zeftran and draws the
# APT file with zeftran-plot: docs/plots/NAME.png, the pictures in the README.
# The APT and SVG files go to build/examples/.
set -eu
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release --target zeftran zeftran-plot
mkdir -p build/examples docs/plots
for inc in examples/*.inc; do
  name=$(basename "$inc" .inc)
  apt="build/examples/$name.apt"
  XDG_CONFIG_HOME="$PWD/build/examples" build/release/zeftran -I "$inc" -O "$apt"
  build/release/tools/plot/zeftran-plot "$apt" --size 1000x750 \
    -o "docs/plots/$name.png" -o "build/examples/$name.svg"
  echo "docs/plots/$name.png"
done
