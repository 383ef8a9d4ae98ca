#!/bin/sh
# Brings the viewer's English translation files (the viewer's and its
# simulation mode's) up to date with their sources
# (Qt's lupdate); new texts come in unfinished, to be translated by hand.
# lupdate names the classes without their namespace (it does not read
# "namespace a::b {"), so the file's contexts are renamed for it and back.
set -eu
cd "$(dirname "$0")/.."
lupdate=$(command -v lupdate || echo /usr/lib/qt6/bin/lupdate)
# The viewer's file, then its simulation mode's.
for part in view simview; do
  ts=src/$part/translations/zeftran-${part}_en.ts
  sed -i "s|<name>zeftran::$part::\([A-Za-z]*\)</name>|<name>\1</name>|" "$ts"
  "$lupdate" src/$part/*.cpp src/$part/*.h -source-language fi -target-language en -no-obsolete \
    -locations none -ts "$ts" 2>&1 | grep -v 'Qualifying with unknown namespace' || true
  sed -i "s|<name>\([A-Za-z]*\)</name>|<name>zeftran::$part::\1</name>|" "$ts"
  grep -c 'type="unfinished"' "$ts" || true
done
