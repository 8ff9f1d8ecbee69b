#!/usr/bin/env bash
# Fuzzes the .xlsx reader with libFuzzer (ASan + UBSan) for a bounded time:
# scripts/fuzz-xlsx.sh [SECONDS]. It starts from the committed .xlsx fixtures written by openpyxl
# and LibreOffice, whole and as their XML parts; a crash leaves its input in build-fuzz/xlsx/.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-600}
target=fuzz_xlsx
. scripts/fuzz-build.sh
out=build-fuzz/xlsx
mkdir -p "$out/corpus"
cp tests/platform/xls/fixtures/*.xlsx "$out/corpus/"
/usr/bin/python3 - "$out/corpus" tests/platform/xls/fixtures/*.xlsx <<'PY'
import os, sys, zipfile
out = sys.argv[1]
for path in sys.argv[2:]:
    z = zipfile.ZipFile(path)
    def part(name):
        return z.read(name) if name in z.namelist() else b''
    parts = [part('xl/workbook.xml'), part('xl/_rels/workbook.xml.rels'), part('xl/worksheets/sheet1.xml'),
             part('xl/sharedStrings.xml'), part('xl/styles.xml')]
    with open(os.path.join(out, os.path.basename(path) + '.parts'), 'wb') as f:
        f.write(b'\x1e'.join(parts))
PY
cd "$out"
ASAN_OPTIONS=detect_leaks=0 ../bench/fuzz_xlsx -max_total_time="$seconds" -max_len=200000 -rss_limit_mb=4096 -timeout=30 corpus
