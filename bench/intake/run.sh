#!/usr/bin/env bash
# Intake throughput of `scrivlog-cli record`: in two network namespaces this script creates
# (and removes, also on failure), intake_flood sends typing updates to the recorder's port
# 6721 at each rate for DURATION seconds, while tcpdump -w listens on the same interface.
# Reported per rate: the rate the sender reached (on a loaded machine it can fall short of the
# one asked for), datagrams sent, recorded, tcpdump's count, recorded ÷ sent, the receiving
# namespace's UDP receive-buffer drops (RcvbufErrors of /proc/net/snmp: what the recorder's
# sockets lost), and the recorder's CPU over the sending time (utime + stime from
# /proc/<pid>/stat) in cores. The recorder is stopped by SIGTERM once the sender is done.
#
# usage: bench/intake/run.sh [BUILD_DIR]     (root; needs ip and tcpdump)
#   BUILD_DIR defaults to build and must hold cli/scrivlog-cli and bench/intake/intake_flood.
#   Environment: RATES="1000 10000 50000"  DURATION=30 (seconds per rate)  REPEAT=1 (runs per
#   rate)  SENDERS=1 (intake_flood processes sharing the rate: on a machine busy with other work
#   one sender may not reach the rate, since it also pays for the receiving side's kernel path)
#   TCPDUMP=1 (0: no tcpdump beside the recorder; its column then shows -)
# Nothing leaves the two namespaces: the addresses live only on their veth pair.
set -euo pipefail
source "$(dirname "$0")/../lib/veth_lan.sh"

BUILD=$(readlink -f "${1:-build}")
REPEAT=${REPEAT:-1}
SENDERS=${SENDERS:-1}
TCPDUMP=${TCPDUMP:-1}
CLI=$BUILD/cli/scrivlog-cli
FLOOD=$BUILD/bench/intake/intake_flood
RATES=${RATES:-"1000 10000 50000"}
DURATION=${DURATION:-30}
[[ -x $CLI && -x $FLOOD ]] || { echo "build scrivlog-cli and intake_flood in $BUILD first" >&2; exit 2; }
[[ $(id -u) == 0 ]] || { echo "run as root (namespaces, tcpdump)" >&2; exit 2; }
command -v tcpdump >/dev/null || { echo "tcpdump is needed" >&2; exit 2; }

TAG=scrivintake$$
NS_TX=${TAG}tx
NS_RX=${TAG}rx
TX=10.79.1.1
RX=10.79.1.2
WORK=$(mktemp -d)
cleanup() {
  veth_lan_down "$NS_TX" "$NS_RX"
  [[ -n ${KEEP:-} ]] && echo "kept $WORK" >&2 || rm -rf "$WORK"
}
trap cleanup EXIT INT TERM

veth_lan_up "$NS_TX" "$NS_RX" $TX $RX

ticks() {  # utime + stime of a process, in clock ticks
  awk '{ print $14 + $15 }' "/proc/$1/stat"
}
HZ=$(getconf CLK_TCK)

rcvbuf_errors() {  # UDP receive-buffer drops so far in the receiving namespace
  ip netns exec "$NS_RX" awk '/^Udp:/ { if (!n) { for (i = 1; i <= NF; i++) col[$i] = i; n = 1 } else print $col["RcvbufErrors"] }' /proc/net/snmp
}

printf "%-8s %9s %10s %10s %10s %8s %8s %6s\n" rate reached sent recorded tcpdump rec/sent rcvbuf cpu
for rate in $RATES; do
 for _ in $(seq "$REPEAT"); do
  cap=$WORK/r$rate.cap
  err=$WORK/r$rate.err
  dump=
  if [[ $TCPDUMP != 0 ]]; then
    ip netns exec "$NS_RX" tcpdump -q -n -B 65536 -i eth0 -w "$WORK/t$rate.pcap" "udp and dst port 6721" 2>"$WORK/tcpdump$rate.err" &
    dump=$!
  fi
  ip netns exec "$NS_RX" "$CLI" record --address $RX --channel 1 --group A \
    --verbose -o "$cap" 2>"$err" &
  rec=$!
  for _ in $(seq 100); do grep -q "記録を開始します" "$err" 2>/dev/null && break; sleep 0.05; done
  sleep 0.5
  drops0=$(rcvbuf_errors)
  before=$(ticks $rec)
  t0=$(date +%s.%N)
  for k in $(seq "$SENDERS"); do
    ip netns exec "$NS_TX" "$FLOOD" $TX $RX 6721 "$(awk -v r="$rate" -v n="$SENDERS" 'BEGIN { print r / n }')" "$DURATION" >"$WORK/flood$k.out" &
  done
  wait $(jobs -p | grep -v -x -e "$rec" -e "${dump:-none}")
  t1=$(date +%s.%N)
  sent=$(cat "$WORK"/flood*.out | awk '{ s += $1 } END { print s }')
  rm -f "$WORK"/flood*.out
  after=$(ticks $rec)
  sleep 1
  drops=$(( $(rcvbuf_errors) - drops0 ))
  kill -TERM $rec
  wait $rec || echo "record at $rate exited with $?" >&2
  sleep 0.5
  if [[ -n $dump ]]; then
    kill -INT $dump 2>/dev/null || true
    wait $dump 2>/dev/null || true
  fi
  recorded=$(LC_ALL=C grep -a -c ",$TX,6721," "$cap" || true)
  dumped=-
  [[ -n $dump ]] && dumped=$(tcpdump -n -r "$WORK/t$rate.pcap" 2>/dev/null | wc -l)
  cpu=$(awk -v a="$after" -v b="$before" -v hz="$HZ" -v t0="$t0" -v t1="$t1" 'BEGIN { printf "%.2f", (a - b) / hz / (t1 - t0) }')
  reached=$(awk -v s="$sent" -v t0="$t0" -v t1="$t1" 'BEGIN { printf "%.0f", s / (t1 - t0) }')
  ratio=$(awk -v r="$recorded" -v s="$sent" 'BEGIN { printf "%.4f", r / s }')
  printf "%-8s %9s %10s %10s %10s %8s %8s %6s\n" "$rate" "$reached" "$sent" "$recorded" "$dumped" "$ratio" "$drops" "$cpu"
  rm -f "$cap" "$WORK/t$rate.pcap"
 done
done
