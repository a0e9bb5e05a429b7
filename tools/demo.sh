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
echo "A demo caller (password DEMO1234) visits the door on node 1..."
GTV_HOME="$demo" RA="$demo" "$(dirname "$demo")/build/gtvd" /N1 || true
echo
echo "Now the manager on the same directory (it asks you to set an access password first)..."
GTV_HOME="$demo" "$(dirname "$demo")/build/gtv"
