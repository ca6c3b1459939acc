#!/usr/bin/env bash
# Installs what is missing, builds, and starts the desktop program.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh release
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ "${QT_QPA_PLATFORM:-}" != "offscreen" ]; then
  cat >&2 <<MSG
scrivlog is a desktop program and no display was found (DISPLAY and WAYLAND_DISPLAY are empty).
Start it from a desktop session, or use the command-line tool without windows:
  build/cli/scrivlog-cli --help
MSG
  exit 1
fi
exec build/app/scrivlog "$@"
