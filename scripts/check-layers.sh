#!/bin/sh
# Fails when a source file under src/ includes a folder that is not below its
# own. Each line of ALLOWED names a folder and the folders it may include.
set -eu
cd "$(dirname "$0")/.."

ALLOWED='
resources:
files: resources
inc:
lookahead: inc
apt: files
context: lookahead inc apt resources
motion: context inc apt resources
statements: context lookahead inc apt resources
engine: motion statements context inc apt resources
inctext: inc
toolpath: resources
report: toolpath engine context inc apt resources
sim: toolpath resources
simview: view sim app report drawing toolpath files engine context inc apt resources
drawing:
plot: drawing report toolpath files
app: engine motion statements context inc apt resources files
app/gui: app engine context inc apt resources
view: app report drawing toolpath engine context inc apt resources
main: app/gui app engine context inc apt resources
'

status=0
for file in $(find src -name '*.h' -o -name '*.cpp' | sort); do
  dir=$(dirname "${file#src/}")
  [ "$dir" = "." ] && dir=main
  allowed=$(printf '%s\n' "$ALLOWED" | sed -n "s#^$dir: *##p; s#^$dir:\$##p")
  if ! printf '%s\n' "$ALLOWED" | grep -q "^$dir:"; then
    echo "$file: the folder $dir has no place in the layers" >&2
    status=1
    continue
  fi
  for inc in $(sed -n 's/^#include "\(.*\)\/[^/]*"$/\1/p' "$file"); do
    [ "$inc" = "$dir" ] && continue
    case " $allowed " in
      *" $inc "*) ;;
      *) echo "$file: includes $inc/, which is not below $dir/" >&2; status=1 ;;
    esac
  done
done
[ $status -eq 0 ] && echo "layers: no upward include"
exit $status
