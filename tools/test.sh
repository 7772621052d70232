#!/usr/bin/env bash
# Builds everything and runs the tests.
# Usage: tools/test.sh [--sanitize | --tsan] [ctest options, e.g. -R pattern]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)

variant=()
case "${1:-}" in --sanitize|--tsan) variant=("$1"); shift ;; esac
build=$(bash "$top/tools/build.sh" "${variant[@]}" | tail -n 1)
ctest --test-dir "$build" --output-on-failure -j"$(nproc)" --timeout 300 "$@"
