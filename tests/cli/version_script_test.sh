#!/bin/sh
# cmake/Version.cmake: the project version without git, the project version and the commit on
# an untagged tree, the tag on a tagged one ("v" dropped), "-dirty" with local changes.
set -eu
script=$(readlink -f "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf '@SCRIV_BUILD_VERSION@' >"$work/t.in"
describe() {
  cmake -DSOURCE_DIR="$1" -DOUTPUT="$work/out" -DTEMPLATE="$work/t.in" -DPROJECT_VERSION=2.0.0 \
    -P "$script"
  cat "$work/out"
}
fail() { echo "FAIL: $*" >&2; exit 1; }

mkdir "$work/src"
[ "$(describe "$work/src")" = "2.0.0" ] || fail "no git: $(cat "$work/out")"

cd "$work/src"
git init -q
git -c user.name=t -c user.email=t@t commit -q --allow-empty -m one
hash=$(git rev-parse --short HEAD)
[ "$(describe "$work/src")" = "2.0.0-g$hash" ] || fail "untagged: $(cat "$work/out")"
git tag v2.1.0
[ "$(describe "$work/src")" = "2.1.0" ] || fail "tagged: $(cat "$work/out")"
echo x >file && git add file
[ "$(describe "$work/src")" = "2.1.0-dirty" ] || fail "dirty: $(cat "$work/out")"
echo ok
