#!/usr/bin/env bash
# Replay timing benchmark: scrivlog-cli replay across a veth link between two namespaces.
#
# Generates a capture log of N records (default 100000) in bursts of up to 1000 records a
# second with quieter stretches between them (or, with SECONDS set, N records evenly spread over
# that many seconds), and the same datagrams as a pcap. They are replayed from one network
# namespace into a receiver in another (a veth pair that exists only for this run; removed on
# exit). The receiver takes each datagram's kernel receive stamp and moves it to
# CLOCK_MONOTONIC, which namespaces share with the sender, so its own wake-up delay is not
# counted.
#
# Lateness = receive time - scheduled time. For scrivlog the schedule is exact (replay start
# from --stats + record time); tcpreplay (TCPREPLAY=1 only: it spins a whole core, which on a
# shared machine disturbs everyone) has no known start, so its schedule is anchored on its first
# datagram ("rel" columns; scrivlog is shown that way too for a fair comparison).
# CPU = user + system time of the sending process over its wall time. scrivlog-cli's --stats
# lines add the engine's own lateness (the moment each send returned, minus its deadline) and
# the send thread's per-cycle histograms: wake-up delay, time inside the send calls, and the
# rest of the cycle's work. Last, timer_floor sleeps to the same schedule without sending: the
# machine's own wake-up lateness in this run. The load average is printed before and after.
#
# Environment: SECONDS_SPAN=S spread the records evenly over S seconds; NICE=-5 run the sender
# and the floor at that nice value; NO_RT=1 run both without CAP_SYS_NICE (no real-time
# priority, as an ordinary user); TCPREPLAY=1 also replay the pcap with tcpreplay.
#
# usage: bench/replay/replay_timing.sh [N] [BUILD_DIR]     (root: needs ip netns)
set -euo pipefail
N=${1:-100000}
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
BUILD=${2:-$ROOT/build}
CLI=$BUILD/cli/scrivlog-cli
[ -x "$CLI" ] || { echo "no scrivlog-cli in $BUILD (build target scrivlog-cli first)" >&2; exit 1; }
if [ "${TCPREPLAY:-0}" = 1 ] && ! command -v tcpreplay >/dev/null; then
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q tcpreplay >/dev/null
fi
# shellcheck source=bench/lib/veth_lan.sh
. "$ROOT/bench/lib/veth_lan.sh"

WORK=$(mktemp -d /tmp/replay-timing.XXXXXX)
TAG=$(( $$ % 100000 ))
TX=scrivbtx-$TAG; RX=scrivbrx-$TAG
NET=10.88.$(( TAG % 200 + 1 ))
cleanup() {
  veth_lan_down "$TX" "$RX"
  rm -rf "$WORK"
}
trap cleanup EXIT INT TERM

# How the sender and the floor run: nice value, then (NO_RT) without the capability that
# allows a real-time priority.
RUNAS=()
[ -n "${NICE:-}" ] && RUNAS+=(nice -n "$NICE")
[ "${NO_RT:-0}" = 1 ] && RUNAS+=(setpriv --inh-caps=-sys_nice --bounding-set=-sys_nice --)

c++ -O2 -o "$WORK/rx" "$ROOT/bench/replay/replay_timing_rx.cpp"
c++ -O2 -o "$WORK/floor" "$ROOT/bench/replay/timer_floor.cpp"
echo "load average before: $(cat /proc/loadavg)"

python3 - "$N" "$WORK" "$NET" "${SECONDS_SPAN:-}" <<'PY'
import random, struct, sys
n, work, net, span = int(sys.argv[1]), sys.argv[2], sys.argv[3], sys.argv[4]
random.seed(7)
times, t = [], 0.5
if span:
    times = [0.5 + i * float(span) / n for i in range(n)]
while len(times) < n:
    rate = random.choice([1000, 1000, 500, 250])        # a burst of one second
    for k in range(rate):
        times.append(t + k / rate)
    t += 1.0
    for k in range(random.randint(3, 12)):               # then a quiet stretch
        t += random.uniform(0.05, 0.4)
        times.append(t)
    t += 0.2
times = times[:n]
src, dst = net + ".50", net + ".255"
with open(work + "/log.cap", "w", encoding="cp932", newline="\r\n") as f:
    for i, x in enumerate(times):
        f.write("%.6f,%s,6711,seq@[CM]@%d\n" % (x, src, i))
with open(work + "/times.txt", "w") as f:
    for i, x in enumerate(times):
        f.write("%d %.9f\n" % (i, x))
def csum(b):
    s = sum(struct.unpack("!%dH" % (len(b) // 2), b))
    while s >> 16: s = (s & 0xFFFF) + (s >> 16)
    return ~s & 0xFFFF
ip = lambda a: bytes(int(p) for p in a.split("."))
with open(work + "/log.pcap", "wb") as f:
    f.write(struct.pack("<IHHiIII", 0xA1B2C3D4, 2, 4, 0, 0, 65535, 1))
    for i, x in enumerate(times):
        payload = b"seq,%d" % i
        udp = struct.pack("!HHHH", 40000, 6711, 8 + len(payload), 0) + payload
        hdr = struct.pack("!BBHHHBBH4s4s", 0x45, 0, 20 + len(udp), i & 0xFFFF, 0, 64, 17, 0, ip(net + ".1"), ip(dst))
        hdr = hdr[:10] + struct.pack("!H", csum(hdr)) + hdr[12:]
        frame = b"\xff" * 6 + b"\x02\x00\x00\x00\x00\x01" + b"\x08\x00" + hdr + udp
        sec = 1_700_000_000 + int(x); usec = int(round((x - int(x)) * 1e6))
        if usec == 1_000_000: sec, usec = sec + 1, 0
        f.write(struct.pack("<IIII", sec, usec, len(frame), len(frame)) + frame)
print("records %d over %.1f s" % (n, times[-1]))
PY

veth_lan_up "$TX" "$RX" "$NET.1" "$NET.2"
sleep 1

start_rx() {  # $1: output file
  ip netns exec "$RX" "$WORK/rx" 6711 "$N" 5 "$1" 2>"$1.err" &
  RXPID=$!
  for _ in $(seq 50); do grep -q ready "$1.err" 2>/dev/null && return; sleep 0.1; done
}

start_rx "$WORK/scriv.rx"
ip netns exec "$TX" "${RUNAS[@]}" /usr/bin/time -f "%e %U %S" -o "$WORK/scriv.time" \
  "$CLI" replay "$WORK/log.cap" --address "$NET.1" --mode all --quiet --stats >"$WORK/scriv.out"
wait "$RXPID"

if [ "${TCPREPLAY:-0}" = 1 ]; then
  start_rx "$WORK/tcpreplay.rx"
  ip netns exec "$TX" /usr/bin/time -f "%e %U %S" -o "$WORK/tcpreplay.time" \
    tcpreplay -q -i eth0 "$WORK/log.pcap" >"$WORK/tcpreplay.out" 2>&1
  wait "$RXPID"
fi

python3 - "$WORK" "$N" <<'PY'
import re, sys
work, n = sys.argv[1], int(sys.argv[2])
times = {}
for line in open(work + "/times.txt"):
    i, t = line.split(); times[int(i)] = float(t)
def pct(v, q):
    v = sorted(v); return v[min(len(v) - 1, int(q * len(v)))]
def row(name, rx, start_ns):
    got = [tuple(map(int, l.split())) for l in open(rx)]
    seen = {s: a for s, a in got}
    el, u, s = map(float, open(work + "/" + name + ".time").read().split()[-3:])
    out = ["%-10s %7d/%d" % (name, len(seen), n)]
    def stats(lat):
        return "median %7.3f  p99 %7.3f  max %8.3f" % (pct(lat, .5) / 1e6, pct(lat, .99) / 1e6, max(lat) / 1e6)
    if start_ns is not None:
        out.append("abs(ms): " + stats([a - (start_ns + times[i] * 1e9) for i, a in seen.items()]))
    first = min(seen); a0 = seen[first]
    out.append("rel(ms): " + stats([a - (a0 + (times[i] - times[first]) * 1e9) for i, a in seen.items()]))
    out.append("cpu %.2f s user+sys over %.1f s wall (%.2f %%)" % (u + s, el, 100 * (u + s) / el))
    return "\n  ".join(out)
m = re.search(r"start_ns=(-?\d+)", open(work + "/scriv.out").read())
print(row("scriv", work + "/scriv.rx", int(m.group(1)) if m else None))
print(open(work + "/scriv.out").read().strip())
import os
if os.path.exists(work + "/tcpreplay.rx"):
    print(row("tcpreplay", work + "/tcpreplay.rx", None))
PY
echo "load average after replay: $(cat /proc/loadavg)"
# What the machine itself allows: the same schedule, the same way of sleeping, no sends.
"${RUNAS[@]}" "$WORK/floor" "$WORK/times.txt" "$N"
echo "load average after floor: $(cat /proc/loadavg)"
