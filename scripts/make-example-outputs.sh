#!/bin/sh
# Writes the expected APT of every shipped example beside it: examples/NAME.apt
# from examples/NAME.inc with no switch, and every examples/NAME_-S_-T.apt
# already there again, with the switches its name spells ("_" for a blank).
# The suite compares these files with what zeftran writes.
set -eu
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release --target zeftran
config=$(mktemp -d)
trap 'rm -rf "$config"' EXIT
# Each run gets settings of its own: a run stores the precisions it used.
translate() {
  dir=$(mktemp -d "$config/run-XXXXXX")
  XDG_CONFIG_HOME="$dir" build/release/zeftran "$@"
}
for inc in examples/*.inc; do
  name=$(basename "$inc" .inc)
  translate -I "$inc" -O "examples/$name.apt"
  echo "examples/$name.apt"
done
for apt in examples/*_-*.apt; do
  [ -e "$apt" ] || continue
  base=$(basename "$apt" .apt)
  name=${base%%_-*}
  # shellcheck disable=SC2046 # the switches are split at blanks on purpose
  translate -I "examples/$name.inc" -O "$apt" $(printf '%s' "${base#"${name}_"}" | tr _ ' ')
  echo "$apt"
done
