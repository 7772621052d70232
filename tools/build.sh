#!/usr/bin/env bash
# Configures and builds the tree; prints the build folder last.
# Usage: tools/build.sh [--sanitize | --tsan]
#   --sanitize  AddressSanitizer + UndefinedBehaviorSanitizer, in build-asan/
#   --tsan      ThreadSanitizer, in build-tsan/
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)

build=$top/build
options=()
case "${1:-}" in
  --sanitize) build=$top/build-asan; options+=(-DVEK_SANITIZE=ON) ;;
  --tsan)     build=$top/build-tsan; options+=(-DVEK_TSAN=ON) ;;
  "") ;;
  *) echo "usage: $0 [--sanitize | --tsan]" >&2; exit 2 ;;
esac

bash "$top/tools/setup.sh" >&2
cmake -S "$top" -B "$build" "${options[@]}" >/dev/null
cmake --build "$build" -j"$(nproc)" >&2
echo "$build"
