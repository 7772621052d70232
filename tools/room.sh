#!/usr/bin/env bash
# The main job: builds the system and runs the simulated room.
# Until the room's programs exist this builds the tree and lists what it built.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)

build=$(bash "$top/tools/build.sh" | tail -n 1)
echo "built into $build/bin:"
ls "$build/bin"
