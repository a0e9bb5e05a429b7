#!/usr/bin/env bash
# Builds both programs, lays out a demo installation in demo/ and runs it:
# first a demo caller visits the door in local mode, then the manager opens
# the same directory so that the deposit can be imported and looked at.
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build

demo=$(pwd)/demo
/usr/bin/python3 tools/make_demo.py "$demo"
cd "$demo/node1"

# Both programs clear the screen as they start, so the hints wait for Enter
# (only at a terminal: without one nothing waits).
pause() {
  if [ -t 0 ]; then read -r -p "$1 Press Enter to go on..." _ || true; else echo "$1"; fi
}

pause "A demo caller (password DEMO1234) visits the door on node 1."
GTV_HOME="$demo" RA="$demo" "$(dirname "$demo")/build/gtvd" /N1 || true
echo
if [ -f "$demo/GTV.CFG" ]; then
  pause "Now the manager on the same directory (it asks for the access password you set)."
else
  pause "Now the manager on the same directory (it asks you to set an access password first)."
fi
GTV_HOME="$demo" "$(dirname "$demo")/build/gtv"
