#!/bin/sh
# Builds zeftran with its tests and runs the whole test suite.
set -eu
cd "$(dirname "$0")/.."
tools/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release
ctest --preset release
