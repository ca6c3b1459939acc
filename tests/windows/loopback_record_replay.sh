#!/usr/bin/env bash
# scrivlog-cli.exe under Wine on 127.0.0.1 only: a participation recording of channel 1 while
# a second scrivlog-cli.exe replays a log to the recorder's own address; every replayed
# datagram must be in the recording with its source, port and payload bytes.
# usage: tests/windows/loopback_record_replay.sh BUILD_DIR
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
BUILD=$(cd "${1:-$ROOT/build-windows}" && pwd)
. "$ROOT/tests/windows/wine_env.sh" "$BUILD"
CLI=$BUILD/cli/scrivlog-cli.exe
WORK=$(mktemp -d /tmp/scriv-winloop.XXXXXX)
trap '[ -n "${KEEP:-}" ] || rm -rf "$WORK"' EXIT
cd "$WORK"
# The records come 6 s after the replay starts: Wine takes some seconds to start the recorder.
python3 - <<'PY'
lines = ["6.0,127.0.0.1,6711,こんにちは。",
         "6.5,127.0.0.1,6711,今日はいい日ですね。①髙",
         "7.0,127.0.0.1,6711,ABC@[CM]@def=ghi"]
open("in.cap", "wb").write(("\r\n".join(lines) + "\r\n").encode("cp932"))
PY
timeout 60 "$WINE" "$CLI" record --address 127.0.0.1 --channel 1 --group A --seconds 14 \
  -o rec.cap >rec.out 2>rec.err &
recorder=$!
sleep 1
timeout 60 "$WINE" "$CLI" replay in.cap --address 127.0.0.1 --mode individual --quiet \
  >replay.out 2>replay.err || { echo "replay failed:"; cat replay.err; exit 1; }
wait "$recorder" || { echo "record failed:"; cat rec.err; exit 1; }
python3 - <<'PY'
import sys
sent = [l.split(b",", 1)[1] for l in open("in.cap", "rb").read().split(b"\r\n") if l]
got = [l.split(b",", 1)[1] for l in open("rec.cap", "rb").read().split(b"\r\n") if l]
missing = [s for s in sent if s not in got]
if missing:
    print("not recorded:", [m.decode("cp932") for m in missing]); sys.exit(1)
print("loopback record/replay: %d of %d datagrams recorded with their bytes" % (len(sent), len(sent)))
PY
