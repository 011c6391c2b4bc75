#!/bin/sh
# Creates the build tree's Wine prefix once; later runs find it there. A new
# prefix takes several seconds, every program started in it after that well
# under one.
set -eu
prefix=$1
if [ -f "$prefix/system.reg" ]; then
    exit 0
fi
mkdir -p "$prefix"
wineboot --init >/dev/null 2>&1 || true
wineserver --wait || true
test -f "$prefix/system.reg"
