#!/usr/bin/env bash
# Whole-command figures: scrivlog-cli analyze on generated capture logs of several sizes, each
# timed REPEAT times with /usr/bin/time -v: wall clock, user and system CPU, peak resident
# memory (and its ratio to the file's size), with the best and the median wall time. The logs
# are generated here in a temporary folder and removed afterwards; the load average is printed
# before each size, since the machine may be shared.
# usage: cli_analyze_bench.sh PATH/TO/scrivlog-cli [LINES...]   (default 10000 100000 1000000
#        10000000); REPEAT (default 3), TYPISTS (default 8) and FORMAT (default json) from the
#        environment.
set -euo pipefail
cli=${1:?usage: cli_analyze_bench.sh PATH/TO/scrivlog-cli [LINES...]}
shift
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(10000 100000 1000000 10000000)
repeat=${REPEAT:-3}
typists=${TYPISTS:-8}
format=${FORMAT:-json}
here=$(cd "$(dirname "$0")" && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

field() { grep -F "$1" "$2" | sed 's/.*: //'; }
seconds() {  # h:mm:ss or m:ss.ss to seconds
  awk -F: '{ s = 0; for (i = 1; i <= NF; ++i) s = s * 60 + $i; printf "%.2f", s }' <<<"$1"
}

printf '%-9s %-8s %-4s %7s %7s %7s %9s %6s\n' lines size run wall user sys peak_MB xfile
for lines in "${sizes[@]}"; do
  python3 "$here/gen_cap.py" "$lines" "$typists" "$tmp/bench.cap"
  bytes=$(stat -c %s "$tmp/bench.cap")
  echo "# $(date -u +%H:%M:%S) load average: $(cut -d' ' -f1-3 /proc/loadavg)"
  walls=()
  for ((k = 1; k <= repeat; ++k)); do
    /usr/bin/time -v "$cli" analyze "$tmp/bench.cap" --format "$format" >"$tmp/out" 2>"$tmp/time"
    wall=$(seconds "$(field 'Elapsed (wall' "$tmp/time")")
    user=$(field 'User time' "$tmp/time")
    sys=$(field 'System time' "$tmp/time")
    rss=$(field 'Maximum resident' "$tmp/time")
    walls+=("$wall")
    printf '%-9s %-8s %-4s %7s %7s %7s %9.1f %6.2f\n' "$lines" "$(awk "BEGIN{printf \"%.1fMB\", $bytes/1e6}")" "$k" \
      "$wall" "$user" "$sys" "$(awk "BEGIN{print $rss/1024}")" \
      "$(awk "BEGIN{print $rss*1024/$bytes}")"
  done
  sorted=$(printf '%s\n' "${walls[@]}" | sort -n)
  echo "# $lines lines: wall best $(head -1 <<<"$sorted") s, median $(sed -n "$(((repeat + 1) / 2))p" <<<"$sorted") s; $(wc -c <"$tmp/out") bytes of output"
done
