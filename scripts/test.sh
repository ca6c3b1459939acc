#!/usr/bin/env bash
# Installs what is missing, builds the release and the sanitizer builds, and runs every test
# in both, after checking that each test label (ctest -L) selects the tests it should. Network
# tests create and remove their own network namespaces (needs root).
#
# Then the Windows pass: the cross build (scripts/build.sh windows), its tests as .exe files
# under Wine, a record/replay on 127.0.0.1 between two scrivlog-cli.exe, and the comparison of
# scrivlog-cli's output from both builds (tests/windows/cli_outputs.table).
#   scripts/test.sh            every pass
#   scripts/test.sh windows    the Windows pass alone (builds build/'s scrivlog-cli for the comparison)
#   SCRIV_SKIP_WINDOWS=1 scripts/test.sh   without the Windows pass
#   scripts/test.sh --tsan     the ThreadSanitizer pass alone (not part of CI): builds build-tsan/
#                              (scripts/build.sh tsan) and runs the tests that start threads
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
export QT_QPA_PLATFORM=offscreen
if [ "${1:-}" = --tsan ]; then
  # The listener set, the replay send thread, direct capture, the crash journal's writer, the
  # sessions and the record/replay/capture runs of scrivlog-cli and mojiren-sim (built with
  # TSan too, so a race in a child process fails its test through TSan's exit status).
  scripts/build.sh tsan scrivlog-cli mojiren-sim udp_socket_tests mojiren_sim_tests \
    capture_tests session_tests core_tests integration_replay_driver_tests \
    integration_record_tests integration_record_replay_tests integration_capture_tests \
    integration_recover_tests integration_replay_tests integration_linked_tests \
    integration_record_cli_tests
  reports=$PWD/build-tsan/tsan-reports
  rm -rf "$reports" && mkdir -p "$reports"
  # Races inside uninstrumented third-party libraries only; never one of ours.
  export TSAN_OPTIONS="halt_on_error=0 exitcode=66 second_deadlock_stack=1 log_path=$reports/tsan \
suppressions=$PWD/scripts/tsan.supp"
  status=0
  echo "== tests (tsan)"
  # Left out: tests whose figures TSan itself changes, not ours: the thread count of direct
  # capture (TSan runs a thread of its own) and two bounds on send-to-record timing (0.1 s drift;
  # a peer's 300 ms join wait) that the instrumented programs' slowness exceeds. A test that
  # fails is run once more (the same timing bounds elsewhere); a race fails the pass anyway,
  # through its report below.
  ctest --test-dir build-tsan --output-on-failure -j 2 --timeout 900 --repeat until-pass:2 \
    -L '^(netns|integration|session|capture)$' \
    -E 'StartTwiceRunsOneThreadAndStopJoinsIt|RecordsTwoTypistsOfGroupBCompletelyAndInOrder|ReceiverGetsEveryDatagramTwoPeersLogged' \
    || status=1
  ctest --test-dir build-tsan --output-on-failure --timeout 900 -R '^CrashJournal\.' || status=1
  if compgen -G "$reports/tsan*" >/dev/null; then
    echo "== ThreadSanitizer reports ($reports)"
    cat "$reports"/tsan*
    status=1
  fi
  exit $status
fi
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
status=0
kinds=(release asan)
windows=1
[ -n "${SCRIV_SKIP_WINDOWS:-}" ] && windows=0
[ "${1:-}" = windows ] && kinds=()
for kind in "${kinds[@]}"; do
  scripts/build.sh "$kind"
  dir=build; [ "$kind" = asan ] && dir=build-asan
  echo "== labels ($kind)"
  scripts/check-test-labels.sh "$dir" || status=1
  echo "== tests ($kind)"
  ctest --test-dir "$dir" --output-on-failure -j 2 --timeout 600 || status=1
done
if [ $windows = 1 ]; then
  scripts/build.sh windows
  echo "== tests (windows, under Wine)"
  . tests/windows/wine_env.sh build-windows
  ctest --test-dir build-windows --output-on-failure -j 2 --timeout 900 || status=1
  echo "== loopback record and replay (windows)"
  tests/windows/loopback_record_replay.sh build-windows || status=1
  echo "== scrivlog-cli output, Linux against Windows"
  if [ ! -x build/cli/scrivlog-cli ]; then
    cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      $(command -v ccache >/dev/null && echo -DCMAKE_CXX_COMPILER_LAUNCHER=ccache) >/dev/null
    cmake --build build -j "$(nproc)" --target scrivlog-cli
  fi
  tests/windows/compare_cli_outputs.sh build build-windows || status=1
fi
exit $status
