#!/bin/sh
# Builds zeftran with its tests, compiles every other target of the build
# (benchmarks and tools left out of the default build) and runs the whole
# test suite.
set -eu
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release --target all zeftran_all_targets
ctest --preset release
