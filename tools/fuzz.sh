#!/usr/bin/env bash
# Fuzzes for a bounded time, under ASan+UBSan: the MMS PDU decoding path,
# the drivers' reply handling, the record helpers' frame decoding and the
# alarm module's frame protocol, SECONDS each (default 300).
# Usage: tools/fuzz.sh [SECONDS] [mms|drivers|records|rmt ...]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-300}
shift || true
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=(mms drivers records rmt)
build=$top/build-fuzz

bash "$top/tools/setup.sh" >&2
CC=clang CXX=clang++ cmake -S "$top" -B "$build" -DVEK_FUZZ=ON -DVEK_SANITIZE=ON \
  "-DVEK_PARTS=common;plugins/vekdb;iec61850;smlib;host" >/dev/null

for target in "${targets[@]}"; do
  case "$target" in
    mms)     fuzzer=fuzz_mms_pdu; seeder=fuzz_mms_seeds; max_len=4096 ;;
    drivers) fuzzer=fuzz_drivers; seeder=fuzz_driver_seeds; max_len=1024 ;;
    records) fuzzer=fuzz_records; seeder=fuzz_record_seeds; max_len=300 ;;
    rmt)     fuzzer=fuzz_rmt; seeder=fuzz_rmt_seeds; max_len=1200 ;;
    *) echo "unknown fuzz target: $target" >&2; exit 2 ;;
  esac
  cmake --build "$build" -j"$(nproc)" --target "$fuzzer" "$seeder" >&2
  mkdir -p "$build/seeds/$target" "$build/corpus/$target"
  "$build/bin/$seeder" "$build/seeds/$target"
  # The drivers' own lines go to standard output; findings to standard error.
  "$build/bin/$fuzzer" -max_total_time="$seconds" -max_len="$max_len" -timeout=10 \
    -rss_limit_mb=2048 "$build/corpus/$target" "$build/seeds/$target" >/dev/null
done
