#!/bin/sh
# Installs the Debian packages that building and testing zeftran need.
# Runs apt-get only when something is missing; uses sudo when not root.
set -eu

PACKAGES="g++ cmake ninja-build pkg-config libgtest-dev libgmock-dev qt6-base-dev dpkg-dev file libchm-dev fp-utils lintian"

missing=""
for p in $PACKAGES; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing="$missing $p"
  fi
done
[ -z "$missing" ] && exit 0

if [ "$(id -u)" -eq 0 ]; then SUDO=""; else SUDO="sudo"; fi
echo "Installing:$missing"
$SUDO apt-get update -q
# shellcheck disable=SC2086
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q $missing
