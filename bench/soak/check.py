#!/usr/bin/env python3
"""Checks of bench/soak/run.sh, streaming over files of millions of lines.

check.py --typists N --work DIR --net A.B.C --out DIR
    Nothing lost: each typist's datagrams (DIR/typist<i>.log, mojiren-sim's --log, source
    A.B.C.<i+1>) against the records of DIR/rec.cap from that source, in order, port and
    payload bytes equal. Then rec.cap against DIR/pcap.cap: the typists' datagrams must be the
    same records (source, port and payload bytes, in the same order); the time fields differ
    by design (each recorder stamps arrivals with its own clock from its own start), as do the
    header records, the recorder's own datagrams and the marks (only the linked recorder has
    them). The spread of the time difference is printed.
check.py --replayed FILE --work DIR
    What a --pcap capture got of the replay of DIR/rec.cap: port and payload of every channel
    record sent, in order.
"""
import argparse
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
    sources = {f"{args.net}.{i + 1}": i for i in range(1, args.typists + 1)}
    logs = {s: sim_log(f"{args.work}/typist{i}.log") for s, i in sources.items()}
    matched = {s: 0 for s in sources}
    consumed = {s: 0 for s in sources}
    first_bad = {}
    other = {}
    for t, source, port, payload in cap_records(f"{args.work}/rec.cap"):
        if source not in sources:
            key = (source, port)
            other[key] = other.get(key, 0) + 1
            continue
        want = next(logs[source], None)
        consumed[source] += want is not None
        if want == (port, payload):
            matched[source] += 1
        elif source not in first_bad:
            first_bad[source] = (matched[source], want, (port, payload))
    ok = True
    total_sent = total_matched = 0
    for s, i in sources.items():
        rest = sum(1 for _ in logs[s])
        sent = consumed[s] + rest
        total_sent += sent
        total_matched += matched[s]
        line = f"typist {i} ({s}): sent {sent}, recorded in order {matched[s]}"
        if s in first_bad or rest:
            ok = False
            line += f", NOT recorded or out of order after {matched[s]}: {first_bad.get(s)}"
        print(line)
    print(f"all typists: sent {total_sent}, recorded {total_matched}, lost "
          f"{total_sent - total_matched}" + ("" if ok else "  <-- LOSS"))
    print("other records of rec.cap (source, port: count): " +
          ", ".join(f"{s}:{p}: {n}" for (s, p), n in sorted(other.items())))
    return ok


def check_pcap(args):
    sources = {f"{args.net}.{i + 1}" for i in range(1, args.typists + 1)}

    def typed(path, extra):
        for t, source, port, payload in cap_records(path):
            if source in sources:
                yield t, source, port, payload
            else:
                extra[(source, port)] = extra.get((source, port), 0) + 1

    rec_extra, pcap_extra = {}, {}
    n = 0
    same = True
    dmin = dmax = None
    rec_it = typed(f"{args.work}/rec.cap", rec_extra)
    pcap_it = typed(f"{args.work}/pcap.cap", pcap_extra)
    while True:
        a = next(rec_it, None)
        b = next(pcap_it, None)
        if a is None and b is None:
            break
        if a is None or b is None or a[1:] != b[1:]:
            same = False
            print(f"rec.cap and pcap.cap differ at typist record {n + 1}: {a} / {b}")
            break
        try:
            d = float(a[0]) - float(b[0])
            dmin = d if dmin is None else min(dmin, d)
            dmax = d if dmax is None else max(dmax, d)
        except ValueError:
            pass
        n += 1
    if same:
        print(f"rec.cap = pcap.cap over the typists' {n} datagrams (source, port, payload bytes, "
              "order)")
        if dmin is not None:
            print(f"  time field rec - pcap: {dmin:.6f} .. {dmax:.6f} s "
                  f"(spread {1000 * (dmax - dmin):.3f} ms)")
    for name, extra in (("rec.cap", rec_extra), ("pcap.cap", pcap_extra)):
        print(f"  {name} only: " + ", ".join(f"{s}:{p}: {c}" for (s, p), c in sorted(extra.items())))
    return same


def check_replayed(args):
    sent = ((p, pl) for _, _, p, pl in cap_records(f"{args.work}/rec.cap") if p in CHANNEL_PORTS)
    got = ((p, pl) for _, _, p, pl in cap_records(args.replayed) if p in CHANNEL_PORTS)
    n = 0
    while True:
        a, b = next(sent, None), next(got, None)
        if a is None and b is None:
            print(f"replayed: all {n} channel records of rec.cap arrived, in order, bytes equal")
            return True
        if a != b:
            rest_sent = sum(1 for _ in sent) + (a is not None)
            rest_got = sum(1 for _ in got) + (b is not None)
            print(f"replayed: {n} arrived in order, then {a} expected, {b} got; "
                  f"{rest_sent} more sent, {rest_got} more captured  <-- DIFFERENT")
            return False
        n += 1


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
