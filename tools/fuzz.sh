#!/usr/bin/env bash
# Fuzzes the MMS PDU decoding path under ASan+UBSan for a bounded time.
# Usage: tools/fuzz.sh [SECONDS]   (default 300)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-300}
build=$top/build-fuzz

bash "$top/tools/setup.sh" >&2
CC=clang CXX=clang++ cmake -S "$top" -B "$build" -DVEK_FUZZ=ON -DVEK_SANITIZE=ON \
  -DVEK_PARTS=iec61850 >/dev/null
cmake --build "$build" -j"$(nproc)" --target fuzz_mms_pdu fuzz_mms_seeds >&2
mkdir -p "$build/seeds" "$build/corpus"
"$build/bin/fuzz_mms_seeds" "$build/seeds"
"$build/bin/fuzz_mms_pdu" -max_total_time="$seconds" -max_len=4096 -timeout=10 \
  -rss_limit_mb=2048 "$build/corpus" "$build/seeds"
