#!/usr/bin/env bash
# Replay timing benchmark: scrivlog-cli replay against tcpreplay on the same veth link.
#
# Generates a capture log of N records (default 100000) in bursts of up to 1000 records a
# second with quieter stretches between them, and the same datagrams as a pcap. Both are
# replayed from one network namespace into a receiver in another (a veth pair that exists only
# for this run; removed on exit). The receiver takes each datagram's kernel receive stamp and
# moves it to CLOCK_MONOTONIC, which namespaces share with the sender, so its own wake-up delay
# is not counted.
#
# Lateness = receive time - scheduled time. For scrivlog the schedule is exact (replay start
# from --stats + record time); tcpreplay has no known start, so its schedule is anchored on its
# first datagram ("rel" columns; scrivlog is shown that way too for a fair comparison).
# CPU = user + system time of the sending process over its wall time. Last, timer_floor sleeps
# to the first 10 000 scheduled times without sending: the machine's own wake-up lateness. scrivlog-cli's --stats line
# adds the engine's own lateness (the moment each send returned, minus its deadline).
#
# usage: bench/replay/replay_timing.sh [N] [BUILD_DIR]     (root: needs ip netns)
set -euo pipefail
N=${1:-100000}
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
BUILD=${2:-$ROOT/build}
CLI=$BUILD/cli/scrivlog-cli
[ -x "$CLI" ] || { echo "no scrivlog-cli in $BUILD (build target scrivlog-cli first)" >&2; exit 1; }
if ! command -v tcpreplay >/dev/null; then
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q tcpreplay >/dev/null
fi

WORK=$(mktemp -d /tmp/replay-timing.XXXXXX)
TAG=$(( $$ % 100000 ))
TX=scrivbtx-$TAG; RX=scrivbrx-$TAG
VTX=sbt$TAG; VRX=sbr$TAG
NET=10.88.$(( TAG % 200 + 1 ))
cleanup() {
  ip netns del "$TX" 2>/dev/null || true
  ip netns del "$RX" 2>/dev/null || true
  rm -rf "$WORK"
}
trap cleanup EXIT INT TERM

c++ -O2 -o "$WORK/rx" "$ROOT/bench/replay/replay_timing_rx.cpp"
c++ -O2 -o "$WORK/floor" "$ROOT/bench/replay/timer_floor.cpp"

python3 - "$N" "$WORK" "$NET" <<'PY'
import random, struct, sys
n, work, net = int(sys.argv[1]), sys.argv[2], sys.argv[3]
random.seed(7)
times, t = [], 0.5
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

ip netns add "$TX"; ip netns add "$RX"
ip link add "$VTX" netns "$TX" type veth peer name "$VRX" netns "$RX"
ip -n "$TX" addr add "$NET.1/24" dev "$VTX"; ip -n "$RX" addr add "$NET.2/24" dev "$VRX"
for ns in "$TX" "$RX"; do ip -n "$ns" link set lo up; done
ip -n "$TX" link set "$VTX" up; ip -n "$RX" link set "$VRX" up
sleep 1

start_rx() {  # $1: output file
  ip netns exec "$RX" "$WORK/rx" 6711 "$N" 5 "$1" 2>"$1.err" &
  RXPID=$!
  for _ in $(seq 50); do grep -q ready "$1.err" 2>/dev/null && return; sleep 0.1; done
}

start_rx "$WORK/scriv.rx"
ip netns exec "$TX" /usr/bin/time -f "%e %U %S" -o "$WORK/scriv.time" \
  "$CLI" replay "$WORK/log.cap" --address "$NET.1" --mode all --quiet --stats >"$WORK/scriv.out"
wait "$RXPID"

start_rx "$WORK/tcpreplay.rx"
ip netns exec "$TX" /usr/bin/time -f "%e %U %S" -o "$WORK/tcpreplay.time" \
  tcpreplay -q -i "$VTX" "$WORK/log.pcap" >"$WORK/tcpreplay.out" 2>&1
wait "$RXPID"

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
print(row("tcpreplay", work + "/tcpreplay.rx", None))
PY
# What the machine itself allows: the same schedule (first 10 000 records), sleeps only.
"$WORK/floor" "$WORK/times.txt" 10000
