#!/usr/bin/env bash
# Configures and builds the tree. Usage: tools/build.sh [--sanitize] [build-dir]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)

sanitize=OFF
if [ "${1:-}" = "--sanitize" ]; then sanitize=ON; shift; fi
build=${1:-$top/build}
[ "$sanitize" = ON ] && build=${1:-$top/build-asan}

bash "$top/tools/setup.sh"
cmake -S "$top" -B "$build" -DVEK_SANITIZE=$sanitize >/dev/null
cmake --build "$build" -j"$(nproc)" >&2
echo "$build"
