#!/usr/bin/env python3
"""Writes a generated capture log for the whole-command benchmark: typists taking turns in
pairs, typing updates, backspacing, ESC erasures, commits and undo, in code page 932 with CR LF
line ends, as the program saves it.
usage: gen_cap.py LINES TYPISTS OUT.cap [--mixed] [--seed N]
--mixed adds what the plain log lacks, for comparing two builds of the analysis: partners typing
at the same time (with reading records, so that the collision check finds overlaps), BS marks,
"del" pull-backs, member search records, an unannounced typist, escaped backslashes and line
breaks, marks, records of a second channel and a few malformed lines."""
import random
import sys


def main():
    args = [a for a in sys.argv[1:] if not a.startswith("--")]
    mixed = "--mixed" in sys.argv
    seed = 42
    if "--seed" in sys.argv:
        seed = int(sys.argv[sys.argv.index("--seed") + 1])
        args.remove(str(seed))
    lines, typists, out = int(args[0]), int(args[1]), args[2]
    rng = random.Random(seed)
    words = ["こんにちは", "今日は", "会議を", "始めます", "よろしく", "お願いします", "資料の", "説明", "について"]
    log = []
    t = 1.0
    readings = set()

    def add(ip, port, payload):
        log.append("%.3f,%s,%d,%s" % (t, ip, port, payload))

    def typing(ip, text):
        add(ip, 6721, ip + "@[CM]@" + text)
        if mixed and text and text not in readings and rng.randrange(3):
            readings.add(text)
            add("0.0.1.0", 100, text + "=" + text)

    add("0.0.0.0", 2, "記録日=2024/01/01 10:00:00")
    for k in range(typists):
        ip = "192.168.0.%d" % (k + 1)
        if mixed and k == typists - 1:
            add(ip, 6718, "%s@[CM]@x@[CM]@検索%d" % (ip, k))
        elif not mixed or k != 1:
            add(ip, 6722, "%s@[CM]@入力者%d@[CM]@x@[CM]@A" % (ip, k))
    pair = 0
    while len(log) < lines:
        a, b = pair % typists, (pair + 1) % typists
        pair += 1
        if mixed and rng.randrange(20) == 0:
            add("0.0.0.0", rng.randrange(2), "マーク%d" % pair)
        if mixed and rng.randrange(30) == 0:
            add("192.168.0.%d" % (a + 1), 6811, "別チャンネル")
        if mixed and rng.randrange(200) == 0:
            log.append("%.3f,壊れた行" % t)
        for turn in range(10 + rng.randrange(20)):
            if len(log) >= lines:
                break
            me, other = (b, a) if turn % 2 else (a, b)
            ip = "192.168.0.%d" % (me + 1)
            text = ""
            for _ in range(3 + rng.randrange(5)):
                text += words[rng.randrange(len(words))]
                t += 0.3 + rng.randrange(100) / 100.0
                typing(ip, text)
                if mixed and rng.randrange(6) == 0:
                    oip = "192.168.0.%d" % (other + 1)
                    typing(oip, words[rng.randrange(len(words))] + words[rng.randrange(len(words))])
                if rng.randrange(10) == 0:
                    text = text[:-2]
                    typing(ip, text)
                if mixed and rng.randrange(25) == 0:
                    typing(ip, "●消去●")
                    text = ""
                if mixed and rng.randrange(40) == 0:
                    typing(ip, "")
            if rng.randrange(15) == 0:
                typing(ip, "○消去○")
                continue
            if rng.randrange(5) == 0:
                text += "。"
            if mixed and rng.randrange(12) == 0:
                text += rng.choice(["@[YEN]@", "@[CR]@@[LF]@", "@[CM]@", "？"])
            t += 0.2
            add(ip, 6711, text)
            typing(ip, "$改行$")
            if rng.randrange(50) == 0:
                add(ip, 6723, "undo")
            if mixed and rng.randrange(60) == 0:
                add(ip, 6723, "del")
        if mixed and rng.randrange(8) == 0:
            t += 0.5
            add("192.168.0.%d" % (typists + 1), 6711, "飛び入り")
        t += 5 + rng.randrange(20)
    with open(out, "wb") as f:
        f.write(("\r\n".join(log[:lines]) + "\r\n").encode("cp932"))


if __name__ == "__main__":
    main()
