#!/usr/bin/env python3
"""plot_rss.py RSS_CSV OUT_PNG: the recorder's resident memory over time as a small PNG.

Needs nothing beyond Python itself (zlib): a white 640x360 image, grey grid lines every tenth of
each axis, the VmRSS curve in blue, the first minute shaded, and the axis ends written in a
3x5 pixel font ("0 s", the last second, and the highest MB). When the CSV has a journal_bytes
column (the size of the recorder's crash journal: the bytes of the records it holds), VmRSS
minus that size is drawn in orange: what the recorder uses besides the records themselves. When it
has rss_anon_kb, the anonymous part of VmRSS is drawn in green (the rest is file-backed: the
program's own pages and, once a spilled capture log is read again, as by the save, its pages).
Prints the figures that say whether the memory is flat after the first minute.
"""
import csv
import struct
import sys
import zlib

W, H, LEFT, RIGHT, TOP, BOTTOM = 640, 360, 60, 20, 20, 40

FONT = {  # 3x5 glyphs, rows top to bottom, bits left to right
    "0": ["111", "101", "101", "101", "111"], "1": ["010", "110", "010", "010", "111"],
    "2": ["111", "001", "111", "100", "111"], "3": ["111", "001", "111", "001", "111"],
    "4": ["101", "101", "111", "001", "001"], "5": ["111", "100", "111", "001", "111"],
    "6": ["111", "100", "111", "101", "111"], "7": ["111", "001", "010", "010", "010"],
    "8": ["111", "101", "111", "101", "111"], "9": ["111", "101", "111", "001", "111"],
    ".": ["000", "000", "000", "000", "010"], " ": ["000", "000", "000", "000", "000"],
    "s": ["000", "011", "110", "011", "110"], "M": ["101", "111", "111", "101", "101"],
    "B": ["110", "101", "110", "101", "110"],
}


def write_png(path, pixels):
    raw = b"".join(b"\x00" + bytes(v for px in row for v in px) for row in pixels)

    def chunk(kind, data):
        c = kind + data
        return struct.pack(">I", len(data)) + c + struct.pack(">I", zlib.crc32(c) & 0xFFFFFFFF)

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", W, H, 8, 2, 0, 0, 0))
                + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def main():
    rows = list(csv.DictReader(open(sys.argv[1])))
    pts = [(float(r["seconds"]), int(r["rss_kb"]) / 1024.0) for r in rows]
    extra = [(float(r["seconds"]), int(r["rss_kb"]) / 1024.0 - int(r["journal_bytes"]) / 2**20)
             for r in rows if r.get("journal_bytes") not in (None, "", "0")]
    anon = [(float(r["seconds"]), int(r["rss_anon_kb"]) / 1024.0) for r in rows
            if r.get("rss_anon_kb") not in (None, "")]
    if len(pts) < 2:
        print("rss: fewer than two samples")
        return 1
    px = [[(255, 255, 255)] * W for _ in range(H)]

    def put(x, y, c):
        if 0 <= x < W and 0 <= y < H:
            px[y][x] = c

    def text(x, y, s, scale=2):
        for ch in s:
            for r, bits in enumerate(FONT.get(ch, FONT[" "])):
                for b, bit in enumerate(bits):
                    if bit == "1":
                        for dy in range(scale):
                            for dx in range(scale):
                                put(x + b * scale + dx, y + r * scale + dy, (0, 0, 0))
            x += 4 * scale

    t_max = pts[-1][0] or 1.0
    lo = min(m for _, m in pts)
    hi = max(m for _, m in pts)
    lo_axis, hi_axis = 0.0, hi * 1.1 or 1.0
    pw, ph = W - LEFT - RIGHT, H - TOP - BOTTOM
    sx = lambda t: LEFT + int(t / t_max * (pw - 1))
    sy = lambda m: TOP + ph - 1 - int((m - lo_axis) / (hi_axis - lo_axis) * (ph - 1))
    for x in range(LEFT, min(sx(60.0), LEFT + pw)):  # the first minute
        for y in range(TOP, TOP + ph):
            px[y][x] = (235, 235, 235)
    for i in range(11):
        gx, gy = LEFT + i * (pw - 1) // 10, TOP + i * (ph - 1) // 10
        for y in range(TOP, TOP + ph):
            put(gx, y, (200, 200, 200))
        for x in range(LEFT, LEFT + pw):
            put(x, gy, (200, 200, 200))
    for x in range(LEFT, LEFT + pw):
        put(x, TOP + ph - 1, (0, 0, 0))
    for y in range(TOP, TOP + ph):
        put(LEFT, y, (0, 0, 0))
    for series, colour in ((pts, (30, 80, 200)), (extra, (230, 120, 0)), (anon, (0, 160, 60))):
        prev = None
        for t, m in series:
            cur = (sx(t), sy(max(m, 0.0)))
            if prev:
                n = max(abs(cur[0] - prev[0]), abs(cur[1] - prev[1]), 1)
                for k in range(n + 1):
                    x = prev[0] + (cur[0] - prev[0]) * k // n
                    y = prev[1] + (cur[1] - prev[1]) * k // n
                    for d in (0, 1):
                        put(x, y + d, colour)
            prev = cur
    text(LEFT - 4, TOP + ph + 8, "0 s")
    label = f"{t_max:.0f} s"
    text(W - RIGHT - 8 * len(label), TOP + ph + 8, label)
    text(4, sy(hi) - 4, f"{hi:.0f}")
    text(4, sy(hi) + 8, "MB")
    text(4, sy(0) - 10, "0")
    write_png(sys.argv[2], px)

    after = [(t, m) for t, m in pts if t >= 60.0]
    print(f"rss: {len(pts)} samples over {t_max:.0f} s; min {lo:.1f} MB, max {hi:.1f} MB")
    if after:
        a_lo = min(m for _, m in after)
        a_hi = max(m for _, m in after)
        print(f"rss after the first minute: {after[0][1]:.1f} MB at {after[0][0]:.0f} s, "
              f"{after[-1][1]:.1f} MB at {after[-1][0]:.0f} s (min {a_lo:.1f}, max {a_hi:.1f}); "
              f"growth {(after[-1][1] - after[0][1]):.1f} MB")
    # The recording ends where the journal stops growing; the save (which reads every record
    # again) and the exit follow.
    journal = [(float(r["seconds"]), int(r["journal_bytes"])) for r in rows
               if r.get("journal_bytes") not in (None, "", "0")]
    rec_end = next((t for t, j in journal if j == max(j for _, j in journal)), None) if journal else None
    rec_after = [(t, m) for t, m in pts if rec_end is not None and 60.0 <= t <= rec_end]
    if rec_after:
        print(f"rss while the recording ran (until the journal stopped growing at {rec_end:.0f} s), "
              f"after the first minute: "
              f"{rec_after[0][1]:.1f} MB at {rec_after[0][0]:.0f} s, {rec_after[-1][1]:.1f} MB at "
              f"{rec_after[-1][0]:.0f} s (min {min(m for _, m in rec_after):.1f}, "
              f"max {max(m for _, m in rec_after):.1f})")
    anon_after = [(t, m) for t, m in anon if t >= 60.0]
    if anon_after:
        print(f"anonymous rss after the first minute: {anon_after[0][1]:.1f} MB at "
              f"{anon_after[0][0]:.0f} s, {anon_after[-1][1]:.1f} MB at {anon_after[-1][0]:.0f} s "
              f"(min {min(m for _, m in anon_after):.1f}, max {max(m for _, m in anon_after):.1f})")
    extra_after = [(t, m) for t, m in extra if t >= 60.0 and (rec_end is None or t <= rec_end)]
    if extra_after:
        print(f"rss minus the journal's bytes after the first minute: {extra_after[0][1]:.1f} MB at "
              f"{extra_after[0][0]:.0f} s, {extra_after[-1][1]:.1f} MB at {extra_after[-1][0]:.0f} s "
              f"(min {min(m for _, m in extra_after):.1f}, max {max(m for _, m in extra_after):.1f})")
        held = [r for r in rows if r.get("journal_bytes") not in (None, "", "0")
                and (rec_end is None or float(r["seconds"]) <= rec_end)]
        j0 = next(r for r in held if float(r["seconds"]) >= 60.0)
        j1 = held[-1]
        db = int(j1["journal_bytes"]) - int(j0["journal_bytes"])
        if db > 0:
            dr = (int(j1["rss_kb"]) - int(j0["rss_kb"])) * 1024
            print(f"rss growth per journal byte after the first minute: {dr / db:.2f}")
    print(f"rss plot: {sys.argv[2]}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
