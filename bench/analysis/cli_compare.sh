#!/usr/bin/env bash
# Byte-for-byte comparison of two scrivlog-cli builds: `analyze` with many option sets and
# `export` in the csv and lua formats, on each given log. For every case the standard output,
# the standard error, the exit code and (export) the written file must be the same.
# usage: cli_compare.sh REF_CLI NEW_CLI LOG...   (QUICK=1: the first few option sets only, for
#        large logs; REF_DUMP and NEW_DUMP, two builds of analysis_dump: also everything a run
#        leaves and tells the windows, for several engine option sets: small logs only, since
#        the dump holds a snapshot line per record)
# Prints one line per difference and a summary; exits 1 when anything differs.
set -uo pipefail
ref=${1:?usage: cli_compare.sh REF_CLI NEW_CLI LOG...}
new=${2:?usage: cli_compare.sh REF_CLI NEW_CLI LOG...}
shift 2
[ $# -gt 0 ] || { echo "usage: cli_compare.sh REF_CLI NEW_CLI LOG..." >&2; exit 2; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# One option set a line.
analyze_sets=(
  "--format json"
  "--format csv"
  "--format table"
  "--collision-check"
  "--matrix 6 --hist 3"
  "--total-cal-input --no-count-word-sense"
  "--input-start-time"
  "--matrix 0 --hist 0"
  "--matrix 1 --hist 1"
  "--matrix 4 --hist 2 --format csv"
  "--matrix 10 --hist 4"
  "--matrix 20 --collision-check --format table"
  "--select-ch 1"
  "--select-ch 2 --format csv"
  "--over-char-line 5 --input-up-limit 10"
  "--disabled-time 0 --disabled-cal 0 --lower-time 0"
  "--disabled-time 3 --disabled-cal 5 --lower-time 30"
  "--disabled-time 100 --disabled-cal 100 --lower-time 100 --format csv"
  "--input-up-limit 120 --over-char-line 200 --no-count-word-sense --collision-check"
  "--matrix 21 --hist 1 --input-start-time --total-cal-input"
  "--matrix 99"
  "--lower-time x"
  "--format xml"
)
cat >"$tmp/s.lua" <<'EOF'
function ExportFile()
  local f = io.open(Scrivlog.SaveDialog(), 'wb')
  for i = 0, Scrivlog.CountLine() - 1 do
    local t, ip, port, text = Scrivlog.ReadLine(i)
    f:write(t, ',', ip, ',', port, '=', text or '', '\n')
  end
  f:close()
end
EOF
export_formats=(csv-all csv-raw csv-accuracy lua)
[ "${QUICK:-0}" = 1 ] && analyze_sets=("${analyze_sets[@]:0:6}") && export_formats=(csv-all)

cases=0
diffs=0
run() {  # run BIN OUTPREFIX ARGS...: stdout, stderr and the exit code into OUTPREFIX.*
  local bin=$1 out=$2
  shift 2
  "$bin" "$@" >"$out.out" 2>"$out.err"
  echo $? >"$out.rc"
}
collect() {  # collect FILE: the files the export wrote (names and contents) into FILE
  local x
  for x in "$tmp"/out*; do
    [ -e "$x" ] || continue
    echo "== ${x##*/}"
    cat "$x"
    rm -f "$x"
  done >"$1"
}
same() {  # same NAME: compares the ref and new files of the last case
  local name=$1 k
  cases=$((cases + 1))
  for k in out err rc file; do
    [ -e "$tmp/ref.$k" ] || [ -e "$tmp/new.$k" ] || continue
    if ! cmp -s "$tmp/ref.$k" "$tmp/new.$k"; then
      echo "DIFF $name ($k)"
      diffs=$((diffs + 1))
      return
    fi
  done
}
for log in "$@"; do
  for set in "${analyze_sets[@]}"; do
    rm -f "$tmp"/ref.* "$tmp"/new.*
    # shellcheck disable=SC2086
    run "$ref" "$tmp/ref" analyze "$log" $set
    # shellcheck disable=SC2086
    run "$new" "$tmp/new" analyze "$log" $set
    # The error texts name the log; both builds see the same path.
    same "$(basename "$log") analyze $set"
  done
  for f in "${export_formats[@]}"; do
    rm -f "$tmp"/ref.* "$tmp"/new.*
    script=()
    [ "$f" = lua ] && script=(--script "$tmp/s.lua")
    for side in ref new; do
      bin=$ref
      [ $side = new ] && bin=$new
      run "$bin" "$tmp/$side" export "$log" --format "$f" "${script[@]}" --out "$tmp/out"
      collect "$tmp/$side.file"
    done
    same "$(basename "$log") export $f"
  done
done
if [ -n "${REF_DUMP:-}" ] && [ -n "${NEW_DUMP:-}" ]; then
  dump_sets=(
    ""
    "plot=2 matrix=8 hist=3 debug=0"
    "plot=9 debug=1 visible"
    "collision total nows debug=2"
    "stay partner cols plot=18 matrix=22"
    "matrix=5 hist=4 plot=3"
  )
  for log in "$@"; do
    for set in "${dump_sets[@]}"; do
      rm -f "$tmp"/ref.* "$tmp"/new.*
      # shellcheck disable=SC2086
      run "$REF_DUMP" "$tmp/ref" "$log" $set
      # shellcheck disable=SC2086
      run "$NEW_DUMP" "$tmp/new" "$log" $set
      same "$(basename "$log") analysis_dump $set"
    done
  done
fi
echo "# $cases cases on $# logs: $diffs differ"
[ "$diffs" -eq 0 ]
