#!/usr/bin/env bash
# build.sh [release|asan|windows]: configures and builds into build/, build-asan/ or
# build-windows/ (the engine, scrivlog-cli.exe, mojiren-sim.exe and their tests cross-built for
# 64-bit Windows with MinGW-w64, each .exe linked statically; no windows: no Qt for Windows here).
set -euo pipefail
cd "$(dirname "$0")/.."
kind=${1:-release}
jobs=$(nproc)
case "$kind" in
  release) dir=build; args=(-DCMAKE_BUILD_TYPE=RelWithDebInfo) ;;
  asan)    dir=build-asan; args=(-DCMAKE_BUILD_TYPE=Debug -DSCRIV_SANITIZE=ON -DSCRIV_BUILD_BENCH=OFF) ;;
  windows) dir=build-windows
           args=(-DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DCMAKE_BUILD_TYPE=Release
                 -DSCRIV_BUILD_UI=OFF -DSCRIV_BUILD_BENCH=OFF) ;;
  *) echo "usage: build.sh [release|asan|windows]" >&2; exit 2 ;;
esac
# Reuse objects across build folders and clones when ccache is there.
if command -v ccache >/dev/null; then args+=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi
cmake -S . -B "$dir" -G Ninja "${args[@]}" >/dev/null
cmake --build "$dir" -j "$jobs"
