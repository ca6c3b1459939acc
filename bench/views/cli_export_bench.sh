#!/usr/bin/env bash
# Whole-command figures of scrivlog-cli export on generated logs (removed afterwards): the CSV
# variants and the spreadsheet of a log of LINES lines (one million by default), and the HTML
# report (with its radar pictures where the build has Qt Gui) of a folder of LOGS logs of
# 10 000 lines. Each figure includes loading the log.
# usage: cli_export_bench.sh PATH/TO/scrivlog-cli [LINES] [LOGS]
set -euo pipefail
cli=${1:?usage: cli_export_bench.sh PATH/TO/scrivlog-cli [LINES] [LOGS]}
lines=${2:-1000000}
logs=${3:-100}
gen=$(cd "$(dirname "$0")/../analysis" && pwd)/gen_cap.py
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

python3 "$gen" "$lines" 8 "$tmp/big.cap"
echo "log: $lines lines, $(du -h "$tmp/big.cap" | cut -f1)"
for format in csv-all csv-raw csv-accuracy xlsx; do
  /usr/bin/time -f "  %e s wall, %U s user, %M KB peak" "$cli" export "$tmp/big.cap" \
    --format "$format" --out "$tmp/out" 2>&1 | grep -v '^export:' | sed "s/^/$format:/"
done
mkdir "$tmp/logs" "$tmp/report"
python3 "$gen" 10000 4 "$tmp/one.cap"
for i in $(seq 1 "$logs"); do cp "$tmp/one.cap" "$tmp/logs/log$i.cap"; done
/usr/bin/time -f "  %e s wall, %U s user, %M KB peak" "$cli" export "$tmp/logs" --format html \
  --out "$tmp/report/r.html" 2>&1 | grep -v '^export:\|XDG_RUNTIME' | sed "s/^/html ($logs logs):/"
echo "  $(ls "$tmp/report" | grep -c '\.jpg$') pictures"
