#!/bin/sh
# Builds zeftran and its tools (dump, compose, plot) and translates the
# shipped example INC file to APT.
set -eu
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release --target zeftran zeftran-dump zeftran-compose zeftran-plot
mkdir -p build/examples
build/release/zeftran -I examples/pocket.inc -O build/examples/pocket.apt
echo "APT written to build/examples/pocket.apt:"
cat build/examples/pocket.apt
