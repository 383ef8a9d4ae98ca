#!/bin/sh
# Brings the viewer's English translation file up to date with its sources
# (Qt's lupdate); new texts come in unfinished, to be translated by hand.
# lupdate names the classes without their namespace (it does not read
# "namespace a::b {"), so the file's contexts are renamed for it and back.
set -eu
cd "$(dirname "$0")/.."
ts=src/view/translations/zeftran-view_en.ts
lupdate=$(command -v lupdate || echo /usr/lib/qt6/bin/lupdate)
sed -i 's|<name>zeftran::view::\([A-Za-z]*\)</name>|<name>\1</name>|' "$ts"
"$lupdate" src/view/*.cpp src/view/*.h -source-language fi -target-language en -no-obsolete \
  -locations none -ts "$ts" 2>&1 | grep -v 'Qualifying with unknown namespace' || true
sed -i 's|<name>\([A-Za-z]*\)</name>|<name>zeftran::view::\1</name>|' "$ts"
grep -c 'type="unfinished"' "$ts" || true
