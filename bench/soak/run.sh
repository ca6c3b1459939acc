#!/usr/bin/env bash
# Accelerated soak: eight hours' worth of a busy group's traffic into one recorder, then a replay
# of the recording and an analysis of it.
#
# On a LAN of network namespaces this script creates (a bridge and ten hosts; removed at the
# end, also on failure):
#   host 1       `scrivlog-cli record --linked` (the recorder under test) and, on the same card,
#                `scrivlog-cli capture --pcap` (the second recorder);
#   hosts 2..9   eight typists, each a loop of mojiren-sim sessions: join, type LINES lines,
#                leave, join again (membership churn), until its share of TOTAL datagrams is sent;
#   host 10      the master, sending a mark (run_MARK_0 / run_MARK_end) every MARK_EVERY s.
# The typists' bridge ports are isolated from each other, so every datagram a typist sends goes
# to host 1 and nothing else; what the two recorders on host 1 see is the same traffic.
# Eight hours at 200 datagrams a second is 5,760,000 datagrams; they are sent at RATE
# keystrokes a second per typist (about 8 x RATE datagrams a second), so the recording's times
# are the arrival times of the accelerated traffic (factor about 8 x RATE / 200).
#
# Then: the recorder's resident memory (VmRSS, sampled every second) as CSV and PNG, nothing
# lost (each typist's datagrams, in order and byte for byte, against the recording), the
# recording against the --pcap capture (bench/soak/check.py), `scrivlog-cli replay` of the
# whole recording (REPLAY_SECONDS > 0: only its last REPLAY_SECONDS seconds, through --from;
# the whole of it takes about 0.6 times as long as the sending did) into the LAN (host 1 sends, a
# --pcap capture on host 2 counts what arrives), and `scrivlog-cli analyze` of the whole file.
#
# usage: bench/soak/run.sh [BUILD_DIR] [OUT_DIR]    (root; run it niced: nice -n 19 ...)
#   BUILD_DIR (default build) holds cli/scrivlog-cli and tools/mojiren-sim;
#   OUT_DIR (default BUILD_DIR/soak-out) gets rss.csv, rss.png, summary.txt and the two .cap files
#   (KEEP_CAP=0 removes the .cap files at the end).
#   Environment: TOTAL=5760000 TYPISTS=8 RATE=1000 LINES=100 MARK_EVERY=15 REPLAY_SPEED=200
#                REPLAY_SECONDS=0
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
BUILD=$(readlink -f "${1:-build}")
OUT=$(mkdir -p "${2:-$BUILD/soak-out}" && readlink -f "${2:-$BUILD/soak-out}")
CLI=$BUILD/cli/scrivlog-cli
SIM=$BUILD/tools/mojiren-sim
TOTAL=${TOTAL:-5760000}
TYPISTS=${TYPISTS:-8}
RATE=${RATE:-1000}
LINES=${LINES:-100}
MARK_EVERY=${MARK_EVERY:-15}
REPLAY_SPEED=${REPLAY_SPEED:-200}
REPLAY_SECONDS=${REPLAY_SECONDS:-0}
[[ -x $CLI && -x $SIM ]] || { echo "build scrivlog-cli and mojiren-sim in $BUILD first" >&2; exit 2; }
[[ $(id -u) == 0 ]] || { echo "run as root (network namespaces)" >&2; exit 2; }
(( TYPISTS >= 1 && TYPISTS <= 8 )) || { echo "TYPISTS must be 1..8" >&2; exit 2; }

TAG=scrivsoak$$
BR=${TAG}br
NET=10.79.18
HOSTS=$((TYPISTS + 2))
MASTER=$HOSTS
WORK=$(mktemp -d /tmp/scriv-soak.XXXXXX)
loops=()
cleanup() {
  local p
  for p in "${loops[@]}"; do kill "$p" 2>/dev/null || true; done
  local k
  for k in $(seq 1 "$HOSTS"); do
    ip netns pids "$TAG$k" 2>/dev/null | xargs -r kill -9 2>/dev/null || true
    ip netns del "$TAG$k" 2>/dev/null || true
  done
  ip netns del "$BR" 2>/dev/null || true
  [[ -n ${KEEP_WORK:-} ]] && echo "kept $WORK" >&2 || rm -rf "$WORK"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

ns() { echo "$TAG$1"; }
addr() { echo "$NET.$1"; }
in_ns() { local k=$1; shift; ip netns exec "$(ns "$k")" "$@"; }
now() { date +%s.%N; }
minus() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.1f", a - b }'; }

# The LAN: a bridge namespace and one namespace per host, each joined to the bridge by a veth
# pair; every port but host 1's is isolated (they reach host 1 only).
ip netns add "$BR"
ip -n "$BR" link add br0 type bridge
ip -n "$BR" link set br0 up
for k in $(seq 1 "$HOSTS"); do
  ip netns add "$(ns "$k")"
  ip -n "$(ns "$k")" link add eth0 type veth peer name p$k netns "$BR"
  ip -n "$BR" link set p$k master br0
  ip -n "$BR" link set p$k up
  (( k == 1 )) || ip -n "$BR" link set dev p$k type bridge_slave isolated on
  ip -n "$(ns "$k")" addr add "$(addr "$k")/24" broadcast "$NET.255" dev eth0
  ip -n "$(ns "$k")" link set lo up
  ip -n "$(ns "$k")" link set eth0 up
done

wait_text() {  # wait_text FILE TEXT SECONDS
  local end=$((SECONDS + $3))
  until grep -qF -- "$2" "$1" 2>/dev/null; do
    (( SECONDS < end )) || { echo "soak: no \"$2\" in $1 after $3 s:" >&2; cat "$1" >&2; return 1; }
    sleep 0.1
  done
}
wait_pid() {  # wait_pid PID SECONDS: waits for a child, kills it after SECONDS; its exit status
  local end=$((SECONDS + $2))
  while kill -0 "$1" 2>/dev/null; do
    if (( SECONDS >= end )); then kill -9 "$1" 2>/dev/null || true; echo "soak: pid $1 killed after $2 s" >&2; fi
    sleep 0.2
  done
  local rc=0
  wait "$1" || rc=$?
  return $rc
}

echo "soak: $TOTAL datagrams from $TYPISTS typists at $RATE keystrokes/s each, work folder $WORK"
# The second recorder first, so that it sees the recorder's join too.
ip netns exec "$(ns 1)" "$CLI" capture --pcap --device eth0 --channel 1 --verbose \
  -o "$WORK/pcap.cap" 2>"$WORK/pcap.out" &
pcap_pid=$!
sleep 2
kill -0 $pcap_pid || { cat "$WORK/pcap.out" >&2; exit 1; }
mkdir -p "$WORK/start"
(cd "$WORK/start" && exec ip netns exec "$(ns 1)" "$CLI" record --address "$(addr 1)" --channel 1 \
  --group A --name 記録係 --linked --verbose -o "$WORK/rec.cap") 2>"$WORK/rec.out" &
rec_pid=$!
wait_text "$WORK/rec.out" "◆記録を開始します。" 30

# Resident memory of the recorder every second: seconds since its start, VmRSS in kB, its CPU
# time (user + system, clock ticks) and the size of its crash journal (the bytes the records
# take in the saved file: the recorder keeps every record in memory until it saves).
t0=$(now)
python3 "$here/sample_rss.py" $rec_pid "$WORK/start" "$OUT/rss.csv" &
sampler=$!
loops+=($sampler)

# The typists: sessions of LINES lines until each has sent its share; every datagram logged.
share=$(( (TOTAL + TYPISTS - 1) / TYPISTS ))
for i in $(seq 1 "$TYPISTS"); do
  k=$((i + 1))
  (
    sent=0 session=0
    while (( sent < share )); do
      session=$((session + 1))
      in_ns "$k" "$SIM" --address "$(addr "$k")" --group A --name "入力者$i" --rate "$RATE" \
        --lines "$LINES" --join-wait 100 --seed $((i * 100000 + session)) \
        --log "$WORK/session$i.log" >"$WORK/session$i.out" 2>&1 ||
        { echo "soak: typist $i session $session failed:" >&2; cat "$WORK/session$i.out" >&2; exit 1; }
      n=$(wc -l <"$WORK/session$i.log")
      cat "$WORK/session$i.log" >>"$WORK/typist$i.log"
      sent=$((sent + n))
      echo "$session $sent" >"$WORK/typist$i.progress"
    done
  ) &
  loops+=($!)
done
typist_loops=("${loops[@]:1}")

# The master's marks while the typists type.
(
  m=0
  while sleep "$MARK_EVERY"; do
    m=$((m + 1))
    in_ns "$MASTER" "$CLI" control "run_MARK_0,◆注目 $m" --address "$(addr "$MASTER")" >/dev/null 2>&1
    sleep 1
    in_ns "$MASTER" "$CLI" control run_MARK_end --address "$(addr "$MASTER")" >/dev/null 2>&1
    echo $m >"$WORK/marks"
  done
) &
marker=$!
loops+=($marker)

status=0
for p in "${typist_loops[@]}"; do wait "$p" || status=1; done
kill $marker 2>/dev/null || true
wait $marker 2>/dev/null || true
send_end=$(now)
sleep 2
kill -INT $rec_pid
wait_pid $rec_pid 900 || { echo "soak: the recorder failed" >&2; status=1; }
rec_end=$(now)
kill -INT $pcap_pid
wait_pid $pcap_pid 900 || { echo "soak: the --pcap capture failed" >&2; status=1; }
wait $sampler 2>/dev/null || true
(( status == 0 )) || { tail -5 "$WORK/rec.out" "$WORK/pcap.out" >&2; exit 1; }
cp "$WORK/rec.out" "$WORK/pcap.out" "$OUT/"

echo "== check"
summary=$OUT/summary.txt
{
  echo "soak $(date -u +%FT%TZ): TOTAL=$TOTAL TYPISTS=$TYPISTS RATE=$RATE LINES=$LINES MARK_EVERY=$MARK_EVERY"
  echo "sending took $(minus "$send_end" "$t0") s; recorder stopped and saved after $(minus "$rec_end" "$t0") s"
  echo "marks sent: $(cat "$WORK/marks" 2>/dev/null || echo 0)"
  for i in $(seq 1 "$TYPISTS"); do echo "typist $i: sessions, datagrams: $(cat "$WORK/typist$i.progress")"; done
} >"$summary"
python3 "$here/check.py" --typists "$TYPISTS" --work "$WORK" --net "$NET" --out "$OUT" \
  >>"$summary" || status=1

echo "== replay"
ip netns exec "$(ns 2)" "$CLI" capture --pcap --device eth0 --channel 1 \
  -o "$WORK/replayed.cap" 2>"$WORK/replayed.out" &
cap2=$!
sleep 2
# The recording's length: the last record's time field.
length=$(tail -n 1 "$WORK/rec.cap" | cut -d, -f1)
from=0
(( REPLAY_SECONDS == 0 )) || from=$(awk -v l="$length" -v s="$REPLAY_SECONDS" 'BEGIN { f = l - s; printf "%d", (f > 0 ? f : 0) }')
replay_rc=0
/usr/bin/time -f "%e s wall, %U s user, %S s sys, %M kB max RSS" -o "$WORK/replay.time" \
  ip netns exec "$(ns 1)" "$CLI" replay "$WORK/rec.cap" --address "$(addr 1)" --mode all \
  --speed "$REPLAY_SPEED" --from "$from" --stats >"$WORK/replay.out" 2>&1 || replay_rc=$?
sleep 2
kill -INT $cap2
wait_pid $cap2 300 || true
{
  echo "replay of ${length} s recorded from $from s (--mode all --speed $REPLAY_SPEED) exit $replay_rc: $(cat "$WORK/replay.time")"
  tail -3 "$WORK/replay.out"
  python3 "$here/check.py" --replayed "$WORK/replayed.cap" --work "$WORK"
} >>"$summary" || status=1

echo "== analyze"
/usr/bin/time -f "%e s wall, %U s user, %S s sys, %M kB max RSS" -o "$WORK/analyze.time" \
  "$CLI" analyze "$WORK/rec.cap" --format csv >"$OUT/analysis.csv" 2>"$WORK/analyze.err" ||
  { echo "analyze failed: $(cat "$WORK/analyze.err")" >>"$summary"; status=1; }
{
  echo "analyze: $(cat "$WORK/analyze.time"); $(wc -l <"$OUT/analysis.csv") lines of CSV"
} >>"$summary"
if [[ ${KEEP_CAP:-1} != 0 ]]; then mv "$WORK/rec.cap" "$WORK/pcap.cap" "$OUT/"; fi
python3 "$here/plot_rss.py" "$OUT/rss.csv" "$OUT/rss.png" >>"$summary" || status=1
cat "$summary"
exit $status
