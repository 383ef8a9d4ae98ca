#!/bin/sh
# Builds the Debian package from a configured build folder (installed under
# /usr, as the package section of the README builds it) and fails on any
# lintian error or warning. Exits 77 (skipped) when lintian is not installed.
#   scripts/check-package.sh BUILD_DIR
set -eu
build=$(cd "$1" && pwd)
command -v lintian >/dev/null 2>&1 || { echo "lintian is not installed"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$build"
cpack -G DEB -B "$work" -D CPACK_PACKAGING_INSTALL_PREFIX=/usr >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log"; exit 1; }
set -- "$work"/zeftran_*.deb
[ -f "$1" ] || { echo "no package was made"; cat "$work/cpack.log"; exit 1; }
dpkg-deb -c "$1"
lintian --fail-on error,warning "$1"
