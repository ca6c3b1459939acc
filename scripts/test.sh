#!/usr/bin/env bash
# Installs what is missing, builds the release and the sanitizer builds, and runs every test
# in both, after checking that each test label (ctest -L) selects the tests it should. Network
# tests create and remove their own network namespaces (needs root).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
status=0
for kind in release asan; do
  scripts/build.sh "$kind"
  dir=build; [ "$kind" = asan ] && dir=build-asan
  echo "== labels ($kind)"
  scripts/check-test-labels.sh "$dir" || status=1
  echo "== tests ($kind)"
  ctest --test-dir "$dir" --output-on-failure -j 2 --timeout 600 || status=1
done
exit $status
