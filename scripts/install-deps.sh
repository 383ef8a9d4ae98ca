#!/bin/sh
# Installs the Debian packages that building and testing zeftran need.
# Runs apt-get only when something is missing; uses sudo when not root.
# Package files given as arguments (e.g. build/package/zeftran_*.deb) are
# installed as well, with their dependencies.
set -eu

PACKAGES="g++ cmake ninja-build pkg-config libgtest-dev libgmock-dev qt6-base-dev qt6-tools-dev qt6-l10n-tools dpkg-dev file libchm-dev fp-utils nlohmann-json3-dev libzstd-dev libgl-dev lintian libtbb-dev admesh"

missing=""
for p in $PACKAGES; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing="$missing $p"
  fi
done
files=""
for f in "$@"; do
  [ -f "$f" ] || { echo "install-deps.sh: no such package file: $f" >&2; exit 1; }
  case "$f" in
    /*|./*) files="$files $f" ;;
    *) files="$files ./$f" ;;  # apt-get takes a path, not a name, only so
  esac
done
[ -z "$missing" ] && [ -z "$files" ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
  SUDO=""
elif command -v sudo >/dev/null 2>&1; then
  SUDO="sudo"
else
  echo "install-deps.sh: installing needs root: run it as root or install sudo" >&2
  exit 1
fi
if [ -n "$missing" ]; then
  echo "Installing:$missing"
  $SUDO apt-get update -q
fi
# shellcheck disable=SC2086
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q $missing $files
