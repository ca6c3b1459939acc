#!/usr/bin/env bash
# The same scrivlog-cli commands from the Linux build and from the Windows build (under Wine):
# their standard output, standard error, exit code and output files must be byte-identical.
# The commands are the lines of cli_outputs.table.
# usage: tests/windows/compare_cli_outputs.sh LINUX_BUILD_DIR WINDOWS_BUILD_DIR [TABLE]
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
LINUX_CLI=$(cd "$1" && pwd)/cli/scrivlog-cli
WINDOWS_BUILD=$(cd "$2" && pwd)
TABLE=${3:-$ROOT/tests/windows/cli_outputs.table}
. "$ROOT/tests/windows/wine_env.sh" "$WINDOWS_BUILD"
WINDOWS_CLI=$WINDOWS_BUILD/cli/scrivlog-cli.exe
WORK=$(mktemp -d /tmp/scriv-wincmp.XXXXXX)
trap '[ -n "${KEEP:-}" ] || rm -rf "$WORK"' EXIT
mkdir -p "$WORK/in"
python3 - "$WORK/in" <<'PY'
import sys
d = sys.argv[1]
def cap(name, lines):
    open(d + "/" + name, "wb").write(("\r\n".join(lines) + "\r\n").encode("cp932"))
A, B, C = "192.168.0.11", "192.168.0.12", "192.168.0.13"
cap("three.cap", [
    "0.5,0.0.0.0,2,記録日=2024/01/01 10:00:00",
    f"1,{A},6722,{A}@[CM]@佐藤@[CM]@0@[CM]@A", f"1,{B},6722,{B}@[CM]@鈴木@[CM]@0@[CM]@A",
    f"2,{A},6721,{A}@[CM]@こんに", f"3,{A},6721,{A}@[CM]@こんにちは", f"4,{A},6711,こんにちは。",
    f"4.1,{A},6721,{A}@[CM]@$改行$", f"5,{B},6721,{B}@[CM]@今日はいい天気",
    f"6,{B},6721,{B}@[CM]@今日はいい", f"7,{B},6721,{B}@[CM]@今日はいい日ですね①髙",
    f"9,{B},6711,今日はいい日ですね①髙。", f"9.1,{B},6721,{B}@[CM]@$改行$",
    f"10,{A},6721,{A}@[CM]@あいうえお", f"11,{A},6721,{A}@[CM]@○消去○",
    f"11.5,{A},6721,{A}@[CM]@ABCDEFGHIJKLMNOPQRS", f"14,{A},6711,ABCDEFGHIJKLMNOPQRS",
    f"14.1,{A},6721,{A}@[CM]@$改行$", f"15,{B},6723,undo", f"16,{C},6711,$改行$"])
turns = [f"1,{A},6722,{A}@[CM]@佐藤@[CM]@0@[CM]@A", f"1,{B},6722,{B}@[CM]@鈴木@[CM]@0@[CM]@A"]
texts = ["はい", "よろしくお願いします", "本日の議題は", "三つあります"]
t = 2.0
for turn in range(20):
    ip = B if turn % 2 else A
    text = texts[turn % 4]
    turns += [f"{t:.1f},{ip},6721,{ip}@[CM]@{text}", f"{t + 2:.1f},{ip},6711,{text}",
              f"{t + 2.1:.1f},{ip},6721,{ip}@[CM]@$改行$"]
    t += 3
cap("turns.cap", turns)
open(d + "/old.log", "wb").write("0:0:0:1:0 192.168.0.11:6721 192.168.0.11,abc\r\n"
                                  "0:0:0:3:0 192.168.0.11:6711 abcd\r\n".encode("cp932"))
PY
cd "$WORK"
failed=0
count=0
while IFS='|' read -r name args file; do
  name=$(echo "$name" | xargs); file=$(echo "$file" | xargs)
  [ -z "$name" ] || [ "${name:0:1}" = "#" ] && continue
  read -r -a argv <<<"$args"
  count=$((count + 1))
  for side in linux windows; do
    rm -rf out; mkdir out
    set +e
    if [ $side = linux ]; then
      "$LINUX_CLI" "${argv[@]}" >"$side.stdout" 2>"$side.stderr"
    else
      timeout 120 "$WINE" "$WINDOWS_CLI" "${argv[@]}" >"$side.stdout" 2>"$side.stderr"
    fi
    echo $? >"$side.code"
    set -e
    if [ "$file" != "-" ]; then
      if [ -f "$file" ]; then cp "$file" "$side.file"; else echo "(no file)" >"$side.file"; fi
    fi
  done
  echo "$name: exit $(cat linux.code), $(wc -c <linux.stdout) bytes out$([ "$file" != "-" ] && echo ", $(wc -c <linux.file) bytes in $file")"
  for part in stdout stderr code $([ "$file" != "-" ] && echo file); do
    if ! cmp -s "linux.$part" "windows.$part"; then
      echo "DIFFERENT $name: $part"
      diff <(xxd "linux.$part") <(xxd "windows.$part") | head -8 || true
      failed=1
    fi
  done
done <"$TABLE"
[ $failed = 0 ] && echo "scrivlog-cli outputs identical on Linux and Windows ($count commands)"
exit $failed
