#!/usr/bin/env bash
# Whole-command figure: scrivlog-cli analyze on a generated capture log (one million lines by
# default), timed with /usr/bin/time -v: wall clock, CPU and peak memory. The log is generated
# here in a temporary folder and removed afterwards.
# usage: cli_analyze_bench.sh PATH/TO/scrivlog-cli [LINES] [TYPISTS]
set -euo pipefail
cli=${1:?usage: cli_analyze_bench.sh PATH/TO/scrivlog-cli [LINES] [TYPISTS]}
lines=${2:-1000000}
typists=${3:-8}
here=$(cd "$(dirname "$0")" && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

python3 "$here/gen_cap.py" "$lines" "$typists" "$tmp/bench.cap"
echo "log: $lines lines, $typists typists, $(du -h "$tmp/bench.cap" | cut -f1)"
for format in json table; do
  /usr/bin/time -v "$cli" analyze "$tmp/bench.cap" --format "$format" >"$tmp/out.$format" 2>"$tmp/time.$format"
  echo "--format $format: $(wc -c <"$tmp/out.$format") bytes of output"
  grep -E 'Elapsed \(wall|User time|System time|Percent of CPU|Maximum resident' "$tmp/time.$format" | sed 's/^\s*/  /'
done
