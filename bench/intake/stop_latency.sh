#!/usr/bin/env bash
# How fast `scrivlog-cli record` and `capture` honour a stop, quiet and under a flood of join
# requests, in two network namespaces this script creates (and removes, also on failure).
# Reported: milliseconds from SIGTERM/SIGINT (or from the end of --seconds) to the end of the
# process, saving included, and how many flood datagrams the .cap holds.
#
# usage: bench/intake/stop_latency.sh [SCRIVLOG_CLI]     (root; needs ip and python3)
#   SCRIVLOG_CLI defaults to build/cli/scrivlog-cli. Environment: RATE=50000 (join requests a
#   second during the flood), REPEAT=5 (runs per case).
# Nothing leaves the two namespaces: the addresses live only on their veth pair.
set -euo pipefail
source "$(dirname "$0")/../lib/veth_lan.sh"

CLI=$(readlink -f "${1:-build/cli/scrivlog-cli}")
RATE=${RATE:-50000}
REPEAT=${REPEAT:-5}
[[ -x $CLI ]] || { echo "no scrivlog-cli at $CLI" >&2; exit 2; }
[[ $(id -u) == 0 ]] || { echo "run as root (namespaces, packet capture)" >&2; exit 2; }

TAG=scrivstop$$
NS_TX=${TAG}tx
NS_RX=${TAG}rx
NS_Q=${TAG}q
TX=10.80.1.1
RX=10.80.1.2
WORK=$(mktemp -d)
cleanup() {
  veth_lan_down "$NS_TX" "$NS_RX" "$NS_Q"
  [[ -n ${KEEP:-} ]] && echo "kept $WORK" >&2 || rm -rf "$WORK"
}
trap cleanup EXIT INT TERM

veth_lan_up "$NS_TX" "$NS_RX" $TX $RX
# A namespace with a card on which nothing at all arrives, for the quiet capture.
ip netns add "$NS_Q"
ip -n "$NS_Q" link add quiet0 type veth peer name quiet1
for d in quiet0 quiet1; do ip -n "$NS_Q" link set $d addrgenmode none; done
ip -n "$NS_Q" addr add 10.80.2.1/24 dev quiet0
ip -n "$NS_Q" link set quiet1 up
ip -n "$NS_Q" link set quiet0 up

# Identical join requests to RX:6722 at RATE a second for SECONDS, paced in 1 ms slices.
cat >"$WORK/flood.py" <<PY
import socket, sys, time
rate, seconds = int(sys.argv[1]), float(sys.argv[2])
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
payload = b"$TX,X,Req,1"
total, sent, start = int(rate * seconds), 0, time.monotonic()
print("sending", file=sys.stderr, flush=True)
while sent < total:
    due = min(total, int((time.monotonic() - start) * rate) + 1)
    while sent < due:
        try:
            s.sendto(payload, ("$RX", 6722)); sent += 1
        except OSError:
            time.sleep(0.0005)
    time.sleep(0.001)
print(sent)
PY

now_ms() { date +%s%3N; }
wait_started() {  # console file
  for _ in $(seq 200); do grep -q "◆記録を開始します。" "$1" 2>/dev/null && return 0; sleep 0.05; done
  echo "did not start: $(cat "$1")" >&2; return 1
}
count_flood() { grep -acF ",$TX,6722,$TX@[CM]@X@[CM]@Req@[CM]@1" "$1" 2>/dev/null || true; }

# stop_after_signal NAME SIGNAL FLOOD_SECONDS ARGS...: starts the command (in $NS_Q for a quiet
# card, else in $NS_RX), floods (0: none), signals it, prints the time to its end.
stop_after_signal() {
  local name=$1 sig=$2 flood=$3; shift 3
  local ns=$NS_RX
  [[ " $* " == *" quiet0 "* ]] && ns=$NS_Q
  local out=$WORK/$name.cap console=$WORK/$name.txt
  rm -f "$out" "$console"
  ip netns exec "$ns" "$CLI" "$@" --verbose -o "$out" >"$console" 2>&1 &
  local pid=$!
  wait_started "$console"
  local fpid=
  if [[ $flood != 0 ]]; then
    ip netns exec "$NS_TX" python3 "$WORK/flood.py" "$RATE" "$flood" >"$WORK/flood.out" 2>&1 &
    fpid=$!
    for _ in $(seq 400); do grep -q sending "$WORK/flood.out" 2>/dev/null && break; sleep 0.05; done
    sleep 1
  else
    sleep 0.5
  fi
  local t0; t0=$(now_ms)
  kill -"$sig" "$pid"
  wait "$pid" || true
  local t1; t1=$(now_ms)
  [[ -n $fpid ]] && { kill "$fpid" 2>/dev/null || true; wait "$fpid" 2>/dev/null || true; }
  echo "$name: $((t1 - t0)) ms from SIG$sig to exit (saving included); $(count_flood "$out") flood records"
}

# after_seconds NAME ARGS...: a --seconds 3 run with a 100-request burst in 0.1 s early in it;
# prints how long the process ran (start-up, binding and saving included).
after_seconds() {
  local name=$1; shift
  local out=$WORK/$name.cap console=$WORK/$name.txt
  local t0; t0=$(now_ms)
  ip netns exec "$NS_RX" "$CLI" "$@" --seconds 3 --verbose -o "$out" >"$console" 2>&1 &
  local pid=$!
  wait_started "$console"
  ip netns exec "$NS_TX" python3 "$WORK/flood.py" 1000 0.1 >/dev/null 2>&1
  wait "$pid" || true
  local t1; t1=$(now_ms)
  echo "$name: ran $((t1 - t0)) ms for --seconds 3 (start-up and saving included); $(count_flood "$out") of 100 burst records"
}

REC=(record --address $RX --channel 1 --group A)
for i in $(seq "$REPEAT"); do
  stop_after_signal record-quiet TERM 0 "${REC[@]}"
  stop_after_signal record-flood TERM 3 "${REC[@]}"
  after_seconds record-burst "${REC[@]}"
  for v in raw pcap; do
    stop_after_signal capture-$v-quiet INT 0 capture --$v --device quiet0 --channel 1
    stop_after_signal capture-$v-flood INT 3 capture --$v --device eth0 --channel 1
  done
done
