#!/bin/sh
# Builds zeftran with AddressSanitizer and UndefinedBehaviorSanitizer and runs
# the whole test suite under them.
set -eu
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake --preset sanitize >/dev/null
cmake --build --preset sanitize
ctest --preset sanitize
