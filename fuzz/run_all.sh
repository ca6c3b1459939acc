#!/usr/bin/env bash
# fuzz/run_all.sh [target...]: builds the libFuzzer targets with clang
# (-fsanitize=fuzzer,address,undefined, folder build-fuzz/) and runs each, one after the other,
# for FUZZ_RUNS executions (default ten million) starting from a scratch corpus
# (fuzz/corpus-<name>/, kept between runs, ignored by git) and the committed seeds. Prints the
# runs done and the edges reached (cov) per target, and lists any crash file. CI does not run it.
#   FUZZ_RUNS=10000000     executions per target
#   FUZZ_MAX_TIME=SECONDS  also stop each target after this long (the runs reached are printed)
#   FUZZ_NICE=19           nice level of the build and the fuzzers
# Exit status 1 when a target found a crash, a sanitizer report or a broken property.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${FUZZ_RUNS:-10000000}
nice_level=${FUZZ_NICE:-19}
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
CC=clang CXX=clang++ cmake -S . -B "$dir" -G Ninja "${args[@]}" >/dev/null
nice -n "$nice_level" cmake --build "$dir" -j "$(nproc)" --target "${targets[@]/#/fuzz_}"

logs=$dir/fuzz-logs artifacts=$dir/fuzz-artifacts
mkdir -p "$logs" "$artifacts"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
status=0
summary=()
for t in "${targets[@]}"; do
  exe=$dir/fuzz/$t/fuzz_$t
  corpus=fuzz/corpus-$t
  mkdir -p "$corpus"
  extra=()
  [ -z "${FUZZ_MAX_TIME:-}" ] || extra+=(-max_total_time="$FUZZ_MAX_TIME")
  echo "== $t: $runs runs ($(date -u +%H:%M:%S) UTC), log $logs/$t.log"
  rc=0
  nice -n "$nice_level" "$exe" -runs="$runs" -max_len=4096 -print_final_stats=1 \
    -artifact_prefix="$artifacts/$t-" "${extra[@]}" "$corpus" "fuzz/$t/seeds" \
    >"$logs/$t.log" 2>&1 || rc=$?
  done_runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$logs/$t.log" | tail -1)
  cov=$(grep -o 'cov: [0-9]*' "$logs/$t.log" | tail -1 | cut -d' ' -f2)
  secs=$(sed -n 's/^Done [0-9]* runs in \([0-9]*\) second.*/\1/p' "$logs/$t.log" | tail -1)
  line="$t: runs ${done_runs:-?} cov ${cov:-?} time ${secs:-?}s"
  if [ $rc -ne 0 ]; then
    line+=" FAILED (exit $rc; see $logs/$t.log and $artifacts/)"
    status=1
  fi
  echo "$line"
  summary+=("$line")
done
echo "== summary"
printf '%s\n' "${summary[@]}"
exit $status
