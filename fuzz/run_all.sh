#!/usr/bin/env bash
# fuzz/run_all.sh [target...]: builds the libFuzzer targets with clang
# (-fsanitize=fuzzer,address,undefined, folder build-fuzz/) and runs each for FUZZ_RUNS
# executions (default ten million) starting from a scratch corpus (fuzz/corpus-<name>/, kept
# between runs, ignored by git) and the committed seeds. Prints the runs done, the edges reached
# (cov) and the speed per target, and lists any crash file. CI does not run it.
#   FUZZ_RUNS=10000000     executions per target
#   FUZZ_MAX_TIME=SECONDS  also stop each target after this long (the runs reached are printed)
#   FUZZ_JOBS=1            targets run at once (all of them with a common FUZZ_MAX_TIME share
#                          the machine until the fast ones are done)
#   FUZZ_WORKERS=1         fuzzer processes per target on its one corpus folder, FUZZ_RUNS
#                          split among them (each reloads the inputs the others add); the
#                          runs printed are their sum, cov the highest, exec/s the runs over
#                          the wall time. Cores used: FUZZ_JOBS x FUZZ_WORKERS
#   FUZZ_MAX_LEN=4096      longest input tried
#   FUZZ_NICE=19           nice level of the build and the fuzzers
#   FUZZ_BUILD=1           0 skips the build (targets already built in build-fuzz/)
# ASan runs with a 16 MB quarantine (far more than any one input allocates, so a use after free
# within an input is still caught) and keeps freed memory mapped: the default 256 MB quarantine,
# returned to the system every few seconds, made every target two to three times slower
# (page faults on memory that is always fresh). ASAN_OPTIONS in the environment replaces this.
# Exit status 1 when a target found a crash, a sanitizer report or a broken property.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${FUZZ_RUNS:-10000000}
nice_level=${FUZZ_NICE:-19}
jobs=${FUZZ_JOBS:-1}
workers=${FUZZ_WORKERS:-1}
max_len=${FUZZ_MAX_LEN:-4096}
all=(capture_packet capture_record ini_file membership replay_loader)
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=("${all[@]}")

if ! command -v clang++ >/dev/null || ! command -v clang >/dev/null; then
  echo "clang is missing: installing clang and libclang-rt-14-dev (the fuzzer runtime)"
  SUDO=""; [ "$(id -u)" -eq 0 ] || SUDO=sudo
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q --no-install-recommends clang libclang-rt-14-dev
fi

dir=build-fuzz
args=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DSCRIV_BUILD_FUZZ=ON -DSCRIV_BUILD_UI=OFF
      -DSCRIV_BUILD_BENCH=OFF -DSCRIV_SANITIZE=ON)
if command -v ccache >/dev/null; then args+=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi
if [ "${FUZZ_BUILD:-1}" != 0 ]; then
  CC=clang CXX=clang++ cmake -S . -B "$dir" -G Ninja "${args[@]}" >/dev/null
  nice -n "$nice_level" cmake --build "$dir" -j "$(nproc)" --target "${targets[@]/#/fuzz_}"
fi

logs=$dir/fuzz-logs artifacts=$dir/fuzz-artifacts
mkdir -p "$logs" "$artifacts"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:quarantine_size_mb=16:allocator_release_to_os_interval_ms=-1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
# One target: runs its workers, then writes its summary line to $logs/<target>.summary (with
# FAILED when any worker found something). Worker k logs to $logs/<target>.log (k = 1) or
# $logs/<target>.<k>.log.
run_one() {
  local t=$1 exe=$dir/fuzz/$1/fuzz_$1 corpus=fuzz/corpus-$1 extra=() k pids=() logfiles=()
  mkdir -p "$corpus"
  [ -z "${FUZZ_MAX_TIME:-}" ] || extra+=(-max_total_time="$FUZZ_MAX_TIME")
  local each=$(((runs + workers - 1) / workers)) started ended
  started=$(date +%s)
  echo "== $t: $runs runs in $workers worker(s) ($(date -u +%H:%M:%S) UTC), log $logs/$t.log"
  rm -f "$logs/$t".*log
  for ((k = 1; k <= workers; k++)); do
    local log=$logs/$t.log
    [ "$k" -eq 1 ] || log=$logs/$t.$k.log
    logfiles+=("$log")
    nice -n "$nice_level" "$exe" -runs="$each" -max_len="$max_len" -print_final_stats=1 \
      -artifact_prefix="$artifacts/$t-" "${extra[@]}" "$corpus" "fuzz/$t/seeds" \
      >"$log" 2>&1 &
    pids+=($!)
  done
  local failed=() rc
  for ((k = 0; k < workers; k++)); do
    rc=0
    wait "${pids[$k]}" || rc=$?
    [ "$rc" -eq 0 ] || failed+=("${logfiles[$k]} (exit $rc)")
  done
  ended=$(date +%s)
  local done_runs=0 cov=0 n c secs=$((ended - started)) speed line
  for log in "${logfiles[@]}"; do
    n=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
    done_runs=$((done_runs + ${n:-0}))
    c=$(grep -o 'cov: [0-9]*' "$log" | tail -1 | cut -d' ' -f2 || true)
    [ "${c:-0}" -le "$cov" ] || cov=$c
  done
  speed=$((done_runs / (secs > 0 ? secs : 1)))
  line="$t: runs $done_runs workers $workers cov $cov time ${secs}s exec/s $speed"
  line+=" (ended $(date -u +%H:%M:%S) UTC)"
  [ ${#failed[@]} -eq 0 ] || line+=" FAILED (${failed[*]}; see $artifacts/)"
  echo "$line" | tee "$logs/$t.summary"
  [ ${#failed[@]} -eq 0 ]
}

for t in "${targets[@]}"; do
  rm -f "$logs/$t.summary"
  if [ "$jobs" -le 1 ]; then
    run_one "$t" || true
    continue
  fi
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
  run_one "$t" &
done
wait
status=0
echo "== summary"
for t in "${targets[@]}"; do
  if [ -f "$logs/$t.summary" ]; then cat "$logs/$t.summary"; else echo "$t: no result"; status=1; fi
  ! grep -q FAILED "$logs/$t.summary" 2>/dev/null || status=1
done
exit $status
