#!/usr/bin/env python3
"""Writes a generated capture log for the whole-command benchmark: typists taking turns in
pairs, typing updates, backspacing, ESC erasures, commits and undo, in code page 932 with CR LF
line ends, as the program saves it.  usage: gen_cap.py LINES TYPISTS OUT.cap"""
import random
import sys


def main():
    lines, typists, out = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3]
    rng = random.Random(42)
    words = ["こんにちは", "今日は", "会議を", "始めます", "よろしく", "お願いします", "資料の", "説明", "について"]
    log = []
    t = 1.0

    def add(ip, port, payload):
        log.append("%.3f,%s,%d,%s" % (t, ip, port, payload))

    add("0.0.0.0", 2, "記録日=2024/01/01 10:00:00")
    for k in range(typists):
        ip = "192.168.0.%d" % (k + 1)
        add(ip, 6722, "%s@[CM]@入力者%d@[CM]@x@[CM]@A" % (ip, k))
    pair = 0
    while len(log) < lines:
        a, b = pair % typists, (pair + 1) % typists
        pair += 1
        for turn in range(10 + rng.randrange(20)):
            if len(log) >= lines:
                break
            ip = "192.168.0.%d" % ((b if turn % 2 else a) + 1)
            text = ""
            for _ in range(3 + rng.randrange(5)):
                text += words[rng.randrange(len(words))]
                t += 0.3 + rng.randrange(100) / 100.0
                add(ip, 6721, ip + "@[CM]@" + text)
                if rng.randrange(10) == 0:
                    text = text[:-2]
                    add(ip, 6721, ip + "@[CM]@" + text)
            if rng.randrange(15) == 0:
                add(ip, 6721, ip + "@[CM]@○消去○")
                continue
            if rng.randrange(5) == 0:
                text += "。"
            t += 0.2
            add(ip, 6711, text)
            add(ip, 6721, ip + "@[CM]@$改行$")
            if rng.randrange(50) == 0:
                add(ip, 6723, "undo")
        t += 5 + rng.randrange(20)
    with open(out, "wb") as f:
        f.write(("\r\n".join(log[:lines]) + "\r\n").encode("cp932"))


if __name__ == "__main__":
    main()
