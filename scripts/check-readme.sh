#!/bin/sh
# Checks the command lines of the README (its indented code lines; a line
# ending in "\" continues on the next): a line that starts with scripts/ or
# bench/ names a script of the tree; one that starts with build/release/ or
# zeftran names a program of the build that answers --help; a cmake line
# names targets, presets and cache variables that exist.
#   scripts/check-readme.sh SOURCE_DIR BUILD_DIR
set -eu
src=$1
bin=$2
status=0
bad() {
  echo "README: $line"
  echo "  $*"
  status=1
}

# A program of the build by its name: in the build folder or a tool's folder.
program() {
  for p in "$bin/$1" "$bin"/tools/"$1" "$bin"/tools/*/"$1" "$bin"/bench/"$1"; do
    if [ -f "$p" ] && [ -x "$p" ]; then echo "$p"; return 0; fi
  done
  return 0
}

answersHelp() {
  QT_QPA_PLATFORM=offscreen XDG_CONFIG_HOME="$work" "$1" --help >/dev/null 2>&1 </dev/null
}

checkCmake() {
  # $@: the words after "cmake"
  expect=""
  for w in "$@"; do
    case "$expect" in
      target)
        case "$w" in
          -*) expect="" ;;
          *) grep -qx -- "$w" "$bin/targets.txt" || bad "no target $w"; continue ;;
        esac ;;
      preset)
        grep -q "\"name\": \"$w\"" "$src/CMakePresets.json" || bad "no preset $w"
        expect=""; continue ;;
    esac
    case "$w" in
      --target|-t) expect=target ;;
      --preset) expect=preset ;;
      --preset=*)
        grep -q "\"name\": \"${w#--preset=}\"" "$src/CMakePresets.json" || bad "no preset ${w#--preset=}" ;;
      -D*)
        name=${w#-D}; name=${name%%=*}; name=${name%%:*}
        case "$name" in
          CMAKE_*) ;;
          *) grep -q "^$name:" "$bin/CMakeCache.txt" || bad "no cache variable $name" ;;
        esac ;;
    esac
  done
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
awk '
  /^    / { sub(/^    +/, ""); if (sub(/\\$/, "")) { held = held $0; next } print held $0; held = ""; next }
  { if (held != "") print held; held = "" }
' "$src/README.md" >"$work/lines"

checked=0
while IFS= read -r line; do
  set -f
  # shellcheck disable=SC2086
  set -- $line
  set +f
  case "$1" in
    scripts/*|bench/*)
      [ -x "$src/$1" ] || bad "no script $1" ;;
    build/release/*)
      exe="$bin/${1#build/release/}"
      if [ ! -x "$exe" ]; then bad "no program $1 in the build"
      elif ! answersHelp "$exe"; then bad "$1 --help fails"; fi ;;
    build/*)
      bad "a build folder other than build/release" ;;
    cmake)
      shift
      checkCmake "$@" ;;
    zeftran*)
      exe=$(program "$1")
      if [ -z "$exe" ]; then bad "no program $1 in the build"
      elif ! answersHelp "$exe"; then bad "$1 --help fails"; fi ;;
    *) continue ;;
  esac
  checked=$((checked + 1))
done <"$work/lines"

echo "$checked command lines checked"
[ "$checked" -gt 0 ] || { echo "no command lines found"; status=1; }
exit $status
