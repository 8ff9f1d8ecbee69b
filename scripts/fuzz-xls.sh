#!/usr/bin/env bash
# Fuzzes the .xls reader with libFuzzer for a bounded time: scripts/fuzz-xls.sh [SECONDS]
# Starts from the committed fixtures; a crash leaves its input in build-fuzz/xls/.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-600}
target=fuzz_xls
. scripts/fuzz-build.sh
out=build-fuzz/xls
mkdir -p "$out/corpus"
cp tests/platform/xls/fixtures/*.xls "$out/corpus/"
cd "$out"
ASAN_OPTIONS=detect_leaks=0 ../bench/fuzz_xls -max_total_time="$seconds" -max_len=65536 -rss_limit_mb=4096 corpus
