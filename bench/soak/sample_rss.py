#!/usr/bin/env python3
"""sample_rss.py PID JOURNAL_FOLDER OUT_CSV: every second (absolute deadlines, so a late wake-up
does not shift the next), the process's VmRSS, its CPU time and the size of the crash journal
in JOURNAL_FOLDER (the recorder's *.journal: the bytes of the records it holds), until the
process ends. Columns: seconds since the start, rss_kb, cpu_ticks (user + system), journal_bytes,
rss_anon_kb and rss_file_kb (VmRSS's anonymous and file-backed parts: text of a spilled capture
log that was read again counts as file-backed).
"""
import glob
import os
import sys
import time


def main():
    pid, folder, out = int(sys.argv[1]), sys.argv[2], sys.argv[3]
    journal = None
    t0 = time.monotonic()
    n = 0
    with open(out, "w") as f:
        f.write("seconds,rss_kb,cpu_ticks,journal_bytes,rss_anon_kb,rss_file_kb\n")
        while True:
            try:
                with open(f"/proc/{pid}/status") as s:
                    status = {l.split(":")[0]: l.split()[1] for l in s
                              if l.startswith("Rss") or l.startswith("VmRSS")}
                rss = int(status["VmRSS"])
                anon, file = int(status.get("RssAnon", 0)), int(status.get("RssFile", 0))
                with open(f"/proc/{pid}/stat") as s:
                    fields = s.read().rsplit(")", 1)[1].split()
                    cpu = int(fields[11]) + int(fields[12])
            except (OSError, KeyError, IndexError, ValueError):
                return 0
            if journal is None:
                found = glob.glob(os.path.join(folder, "*.journal"))
                journal = found[0] if found else None
            try:
                size = os.stat(journal).st_size if journal else 0
            except OSError:
                size = 0
            f.write(f"{time.monotonic() - t0:.1f},{rss},{cpu},{size},{anon},{file}\n")
            f.flush()
            n += 1
            time.sleep(max(0.0, t0 + n - time.monotonic()))


if __name__ == "__main__":
    sys.exit(main())
