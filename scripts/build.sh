#!/usr/bin/env bash
# build.sh [release|asan|tsan|windows] [TARGET...]: configures and builds into build/,
# build-asan/, build-tsan/ or build-windows/ (the engine, scrivlog-cli.exe, mojiren-sim.exe and
# their tests cross-built for 64-bit Windows with MinGW-w64, each .exe linked statically; no
# windows: no Qt for Windows here). tsan: ThreadSanitizer, without the windows (Qt itself is not
# instrumented) and without the benchmarks. With TARGETs only those are built.
set -euo pipefail
cd "$(dirname "$0")/.."
kind=${1:-release}
jobs=$(nproc)
case "$kind" in
  release) dir=build; args=(-DCMAKE_BUILD_TYPE=RelWithDebInfo) ;;
  asan)    dir=build-asan; args=(-DCMAKE_BUILD_TYPE=Debug -DSCRIV_SANITIZE=ON -DSCRIV_BUILD_BENCH=OFF) ;;
  tsan)    dir=build-tsan
           args=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DSCRIV_BUILD_UI=OFF -DSCRIV_BUILD_BENCH=OFF
                 "-DCMAKE_CXX_FLAGS=-fsanitize=thread -fno-omit-frame-pointer"
                 "-DCMAKE_C_FLAGS=-fsanitize=thread -fno-omit-frame-pointer"
                 -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread
                 -DCMAKE_SHARED_LINKER_FLAGS=-fsanitize=thread) ;;
  windows) dir=build-windows
           args=(-DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DCMAKE_BUILD_TYPE=Release
                 -DSCRIV_BUILD_UI=OFF -DSCRIV_BUILD_BENCH=OFF) ;;
  *) echo "usage: build.sh [release|asan|tsan|windows] [TARGET...]" >&2; exit 2 ;;
esac
# Reuse objects across build folders and clones when ccache is there.
if command -v ccache >/dev/null; then args+=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi
cmake -S . -B "$dir" -G Ninja "${args[@]}" >/dev/null
shift || true
targets=()
[ $# -eq 0 ] || targets=(--target "$@")
cmake --build "$dir" -j "$jobs" "${targets[@]}"
