#!/usr/bin/env python3
"""Checks of bench/soak/run.sh, streaming over files of millions of lines.

check.py --typists N --work DIR --net A.B.C --out DIR
    Nothing lost: each typist's datagrams (DIR/typist<i>.log, mojiren-sim's --log, source
    A.B.C.<i+1>) against the records of DIR/rec.cap from that source: port and payload bytes,
    as multisets (lost, extra), and how many stand elsewhere than the sender's order. Then
    rec.cap against DIR/pcap.cap: the typists' datagrams must be the same records (source, port
    and payload bytes); the number at a different place is printed. The time fields differ by
    design (each recorder stamps arrivals with its own clock from its own start), as do the
    header records, the recorder's own unicast answers (only the capture sees what the host
    sends) and the marks (only the linked recorder has them).
check.py --replayed FILE --work DIR
    What a --pcap capture got of the replay, by port (the replay sends what the replay engine
    makes of the records, not each record once).
"""
import argparse
import collections
import sys

CHANNEL_PORTS = range(6700, 7900)


def cap_records(path):
    """(time text, source, port, escaped payload bytes) of each record line of a .cap file."""
    with open(path, "rb") as f:
        for raw in f:
            line = raw.rstrip(b"\r\n")
            parts = line.split(b",", 3)
            if len(parts) < 4:
                continue
            try:
                port = int(parts[2])
            except ValueError:
                port = 0
            yield parts[0], parts[1].decode("ascii", "replace"), port, parts[3]


def escape_payload(text):
    """What the recorder writes for a payload: code page 932, then the record escapes."""
    b = text.encode("cp932")
    return (b.replace(b"\\", b"@[YEN]@").replace(b"\n", b"@[CR]@").replace(b"\r", b"@[LF]@")
            .replace(b",", b"@[CM]@"))


def unescape_log(s):
    out, i = [], 0
    while i < len(s):
        c = s[i]
        if c == "\\" and i + 1 < len(s):
            out.append({"\\": "\\", "n": "\n", "r": "\r", "t": "\t"}.get(s[i + 1], s[i + 1]))
            i += 2
        else:
            out.append(c)
            i += 1
    return "".join(out)


def sim_log(path):
    """(port, escaped payload bytes) of each datagram a typist sent."""
    with open(path, encoding="utf-8") as f:
        for line in f:
            _, _, port, payload = line.rstrip("\n").split("\t", 3)
            yield int(port), escape_payload(unescape_log(payload))


def check_lost(args):
    """Per typist: the datagrams sent against the records from its address, as multisets (lost,
    extra) and in order (records that are not where the sender's order puts them)."""
    sources = {f"{args.net}.{i + 1}": i for i in range(1, args.typists + 1)}
    sent = {s: collections.Counter(sim_log(f"{args.work}/typist{i}.log")) for s, i in sources.items()}
    got = {s: collections.Counter() for s in sources}
    other = collections.Counter()
    backwards = 0
    last_t = None
    for t, source, port, payload in cap_records(f"{args.work}/rec.cap"):
        try:
            tf = float(t)
            backwards += last_t is not None and tf < last_t
            last_t = tf
        except ValueError:
            pass
        if source in sources:
            got[source][(port, payload)] += 1
        else:
            other[(source, port)] += 1
    # In order: each typist's records against its log, position by position.
    logs = {s: sim_log(f"{args.work}/typist{i}.log") for s, i in sources.items()}
    misplaced = collections.Counter()
    for _, source, port, payload in cap_records(f"{args.work}/rec.cap"):
        if source in sources and next(logs[source], None) != (port, payload):
            misplaced[source] += 1
    ok = True
    all_sent = all_lost = all_extra = 0
    for s, i in sources.items():
        n = sum(sent[s].values())
        lost = sum((sent[s] - got[s]).values())
        extra = sum((got[s] - sent[s]).values())
        all_sent, all_lost, all_extra = all_sent + n, all_lost + lost, all_extra + extra
        ok = ok and lost == 0 and extra == 0
        print(f"typist {i} ({s}): sent {n}, lost {lost}, extra {extra}, "
              f"not in the sender's order {misplaced[s]}")
    print(f"all typists: sent {all_sent}, recorded {all_sent - all_lost + all_extra}, lost "
          f"{all_lost}, extra {all_extra}" + ("" if ok else "  <-- LOSS"))
    print(f"rec.cap: records whose time is below the previous record's: {backwards}")
    print("other records of rec.cap (source:port count; 0.0.0.0:2 header, :0/:1 marks): " +
          ", ".join(f"{s}:{p} {n}" for (s, p), n in sorted(other.items())))
    return ok


def check_pcap(args):
    """The typists' records of rec.cap and pcap.cap: the same (source, port, payload bytes) as
    multisets; how many stand at a different place; the time difference's spread."""
    sources = {f"{args.net}.{i + 1}" for i in range(1, args.typists + 1)}
    extra = {"rec.cap": collections.Counter(), "pcap.cap": collections.Counter()}
    counts = {"rec.cap": collections.Counter(), "pcap.cap": collections.Counter()}

    def typed(name):
        for t, source, port, payload in cap_records(f"{args.work}/{name}"):
            if source in sources:
                counts[name][(source, port, payload)] += 1
                yield t, (source, port, payload)
            else:
                extra[name][(source, port)] += 1

    n = differ = 0
    dmin = dmax = None
    rec_it, pcap_it = typed("rec.cap"), typed("pcap.cap")
    while True:
        a, b = next(rec_it, None), next(pcap_it, None)
        if a is None and b is None:
            break
        n += 1
        if a is None or b is None or a[1] != b[1]:
            differ += 1
            continue
        try:
            d = float(a[0]) - float(b[0])
            dmin = d if dmin is None else min(dmin, d)
            dmax = d if dmax is None else max(dmax, d)
        except ValueError:
            pass
    same = counts["rec.cap"] == counts["pcap.cap"]
    only_rec = sum((counts["rec.cap"] - counts["pcap.cap"]).values())
    only_pcap = sum((counts["pcap.cap"] - counts["rec.cap"]).values())
    print(f"rec.cap against pcap.cap, the typists' datagrams: rec.cap {sum(counts['rec.cap'].values())}, "
          f"pcap.cap {sum(counts['pcap.cap'].values())}; "
          + ("the same records (source, port, payload bytes)" if same else
             f"DIFFERENT: {only_rec} only in rec.cap, {only_pcap} only in pcap.cap")
          + f"; at a different place in the file: {differ}")
    if dmin is not None:
        print(f"  time field rec - pcap where the same record stands: {dmin:.6f} .. {dmax:.6f} s "
              f"(spread {1000 * (dmax - dmin):.3f} ms)")
    for name in ("rec.cap", "pcap.cap"):
        print(f"  {name} besides: " + ", ".join(f"{s}:{p} {c}" for (s, p), c in sorted(extra[name].items())))
    return same


def check_replayed(args):
    """What a --pcap capture on another host got of the replay, by port."""
    got = collections.Counter(p for _, _, p, _ in cap_records(args.replayed) if p in CHANNEL_PORTS)
    print(f"captured on host 2 during the replay: {sum(got.values())} datagrams (" +
          ", ".join(f"port {p}: {n}" for p, n in sorted(got.items())) + ")")
    return True


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--typists", type=int)
    ap.add_argument("--work", required=True)
    ap.add_argument("--net")
    ap.add_argument("--out")
    ap.add_argument("--replayed")
    args = ap.parse_args()
    if args.replayed:
        return 0 if check_replayed(args) else 1
    ok = check_lost(args)
    ok = check_pcap(args) and ok
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
