#!/usr/bin/env bash
# Builds everything and runs every test. Usage: tools/test.sh [--sanitize]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)

build=$(bash "$top/tools/build.sh" "$@" | tail -n 1)
ctest --test-dir "$build" --output-on-failure -j"$(nproc)" --timeout 300
