#!/usr/bin/env bash
# check-test-labels.sh BUILD_DIR: checks that every label selects exactly the tests of the
# programs that carry it. The programs and their labels come from BUILD_DIR/test-labels.txt
# (written by tests/CMakeLists.txt); for each label, `ctest -N -L ^label$` must list every test
# of those programs and nothing else, and `ctest -N -LE ^label$` every other test.
set -euo pipefail
dir=${1:?usage: check-test-labels.sh BUILD_DIR}
manifest=$dir/test-labels.txt
[ -f "$manifest" ] || { echo "labels: $manifest is missing (configure the build first)" >&2; exit 1; }

count() { ctest --test-dir "$dir" -N "$@" | sed -n 's/^Total Tests: //p'; }

# One line per test: its program, a tab, its labels ("Labels:" precedes "Test #n:" in -V output).
tests=$(ctest --test-dir "$dir" -N -V | awk '
  /^[0-9]+: Test command: / { exe = $4; labels = "" }
  /^Labels: / { labels = substr($0, 9) }
  /^  Test +#[0-9]+: / { print exe "\t" labels }')
total=$(count)

status=0
fail() { echo "labels: $*" >&2; status=1; }

declare -A want per_label
while IFS=$'\t' read -r exe labels; do
  [ -n "$exe" ] || continue
  want[$exe]=$labels
  n=$(grep -cF "$exe"$'\t' <<<"$tests" || true)
  [ "$n" -gt 0 ] || fail "$(basename "$exe") has no tests in ctest (was it built?)"
  for l in $labels; do per_label[$l]=$(( ${per_label[$l]:-0} + n )); done
done <"$manifest"

# Each test carries exactly its program's labels.
while IFS=$'\t' read -r exe labels; do
  { [ -n "$exe" ] && [ -n "${want[$exe]+x}" ]; } || continue
  if [ "$(tr ' ' '\n' <<<"$labels" | sort | xargs)" != "$(tr ' ' '\n' <<<"${want[$exe]}" | sort | xargs)" ]; then
    fail "a test of $(basename "$exe") has labels '$labels', expected '${want[$exe]}'"
    break
  fi
done <<<"$tests"

for l in "${!per_label[@]}"; do
  got=$(count -L "^$l\$")
  [ "$got" = "${per_label[$l]}" ] || fail "-L $l selects $got tests, expected ${per_label[$l]}"
  got=$(count -LE "^$l\$")
  [ "$got" = $(( total - per_label[$l] )) ] ||
    fail "-LE $l selects $got tests, expected $(( total - per_label[$l] ))"
done
[ $status -ne 0 ] || echo "labels: ${#per_label[@]} labels select what they should ($total tests)"
exit $status
