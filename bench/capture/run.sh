#!/usr/bin/env bash
# Direct capture throughput on a veth link between two network namespaces this script creates
# (and removes, also on failure). A sender in one namespace sends channel-1 datagrams to the
# other at rising rates; in the other, `scrivlog-cli capture` (--raw, --pcap) and tcpdump take
# turns on the same link. Reported per rate and variant: the rate the sender reached, kept /
# sent, the capturer's CPU (user + system seconds over its whole run, 2 s idle included) and the
# loss the capturer itself reported on stderr ("lost N packets", "-" when it reported none).
# HOGS=N starts N busy loops at the capturer's own nice level for each run (CPU starvation, as
# on a machine that is busy with something else); they end with the run. HOG_CPU=C pins the
# capturer and the busy loops to CPU C, so that they starve it and not the sender. STALL=S
# stops the capturer outright (SIGSTOP) for S seconds in every S + 1 while the sender sends, as
# a machine stalls a program it has no CPU for.
# The sender is intake_flood (typing updates, sendmmsg per 1 ms slice) when it is built next to
# scrivlog-cli, else a Python loop (which may fall short of high rates on a busy machine).
#
# usage: bench/capture/run.sh [SCRIVLOG_CLI]        (root; needs ip, tcpdump, python3)
#   SCRIVLOG_CLI defaults to build/cli/scrivlog-cli. Environment:
#   RATES="10000 20000 50000 100000"  DURATION=30 (seconds per run)  VARIANTS="raw pcap tcpdump"
#   REPEAT=1 (runs per rate and variant)  HOGS=0 (busy loops beside each run)
# Nothing leaves the two namespaces: the addresses live only on the veth pair.
set -euo pipefail
source "$(dirname "$0")/../lib/veth_lan.sh"

CLI=${1:-build/cli/scrivlog-cli}
RATES=${RATES:-"10000 20000 50000 100000"}
DURATION=${DURATION:-30}
VARIANTS=${VARIANTS:-"raw pcap tcpdump"}
REPEAT=${REPEAT:-1}
HOGS=${HOGS:-0}
PIN=()
[[ -n ${HOG_CPU:-} ]] && PIN=(taskset -c "$HOG_CPU")
[[ -x $CLI ]] || { echo "no scrivlog-cli at $CLI" >&2; exit 2; }
CLI=$(readlink -f "$CLI")
FLOOD=$(dirname "$CLI")/../bench/intake/intake_flood
[[ $(id -u) == 0 ]] || { echo "run as root (namespaces, packet capture)" >&2; exit 2; }
command -v tcpdump >/dev/null || { echo "tcpdump is needed" >&2; exit 2; }

TAG=scrivbench$$
NS_TX=${TAG}tx
NS_RX=${TAG}rx
WORK=$(mktemp -d)
cleanup() {
  veth_lan_down "$NS_TX" "$NS_RX"
  [[ -n ${KEEP:-} ]] && echo "kept $WORK" >&2 || rm -rf "$WORK"
}
trap cleanup EXIT INT TERM

veth_lan_up "$NS_TX" "$NS_RX" 10.78.1.1 10.78.1.2

# The sender: COUNT datagrams to 10.78.1.2:6711 at RATE a second, paced in 1 ms slices.
cat >"$WORK/send.py" <<'EOF'
import socket, sys, time
rate, seconds = int(sys.argv[1]), float(sys.argv[2])
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.setsockopt(socket.SOL_SOCKET, socket.SO_SNDBUF, 4 << 20)
total = int(rate * seconds)
start = time.monotonic()
sent = 0
while sent < total:
    due = min(total, int((time.monotonic() - start) * rate) + 1)
    while sent < due:
        try:
            s.sendto(b"bench,%d" % sent, ("10.78.1.2", 6711))
            sent += 1
        except BlockingIOError:
            time.sleep(0.0001)
    time.sleep(0.0005)
print(sent)
EOF

send() {  # RATE: prints how many were sent
  if [[ -x $FLOOD ]]; then
    ip netns exec "$NS_TX" "$FLOOD" 10.78.1.1 10.78.1.2 6711 "$1" "$DURATION" | awk '{ print $1 }'
  else
    ip netns exec "$NS_TX" python3 "$WORK/send.py" "$1" "$DURATION"
  fi
}

printf "%-8s %8s %8s %10s %10s %8s %8s %8s\n" variant rate reached sent kept kept/sent cpu_s reported
for rate in $RATES; do
  for variant in $VARIANTS; do
   for _ in $(seq "$REPEAT"); do
    out=$WORK/$variant-$rate
    rm -f "$out".*
    # `ip netns exec` execs the program itself, so $! is the capturer's pid.
    case $variant in
      raw|pcap)
        ip netns exec "$NS_RX" "${PIN[@]}" "$CLI" capture --"$variant" --device eth0 --channel 1 --verbose \
          -o "$out.cap" 2>"$out.console" &
        pid=$!
        ready="記録を開始します"
        ;;
      tcpdump)
        ip netns exec "$NS_RX" "${PIN[@]}" tcpdump -i eth0 -n -B 8192 -w "$out.pcap" udp port 6711 2>"$out.console" &
        pid=$!
        ready="listening on"
        ;;
    esac
    for _ in $(seq 300); do grep -q "$ready" "$out.console" 2>/dev/null && break; sleep 0.1; done
    hogs=()
    for _ in $(seq "$HOGS"); do
      ip netns exec "$NS_RX" "${PIN[@]}" sh -c 'while :; do :; done' &
      hogs+=($!)
    done
    staller=
    if [[ -n ${STALL:-} ]]; then
      (while :; do sleep 1; kill -STOP "$pid"; sleep "$STALL"; kill -CONT "$pid"; done) &
      staller=$!
    fi
    t0=$(date +%s.%N)
    sent=$(send "$rate")
    t1=$(date +%s.%N)
    if [[ -n $staller ]]; then
      kill "$staller"
      wait "$staller" 2>/dev/null || true
      kill -CONT "$pid"
    fi
    sleep 2
    # CPU seconds (user + system) of the capturer, read just before it is stopped.
    cpu=$(awk -v hz="$(getconf CLK_TCK)" '{ printf "%.2f", ($14 + $15) / hz }' "/proc/$pid/stat")
    kill -INT "$pid"
    wait "$pid" || echo "$variant at $rate exited with $?" >&2
    for h in "${hogs[@]}"; do kill "$h" 2>/dev/null || true; wait "$h" 2>/dev/null || true; done
    reported=$( (grep -o 'lost [0-9]* packets' "$out.console" || true) | awk '{ print $2 }' | tail -n 1)
    if [[ $variant == tcpdump ]]; then
      kept=$(tcpdump -r "$out.pcap" -n 2>/dev/null | wc -l)
    else
      kept=$(LC_ALL=C grep -a -c ',10\.78\.1\.1,6711,' "$out.cap" || true)
    fi
    printf "%-8s %8d %8.0f %10d %10d %8.4f %8s %8s\n" "$variant" "$rate" \
      "$(awk -v s="$sent" -v a="$t0" -v b="$t1" 'BEGIN{print s / (b - a)}')" "$sent" "$kept" \
      "$(awk -v k="$kept" -v s="$sent" 'BEGIN{print (s ? k/s : 0)}')" "$cpu" "${reported:--}"
   done
  done
done
