#!/usr/bin/env bash
# Installs the Debian packages the project needs; does nothing for those already present.
set -euo pipefail

PACKAGES=(
  g++ cmake ninja-build pkg-config ccache
  qt6-base-dev qt6-charts-dev libqt6opengl6-dev qt6-svg-dev qt6-multimedia-dev libgl-dev qt6-translations-l10n
  liblua5.1-0-dev libpcap-dev libxlsxwriter-dev
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good
  libmecab-dev mecab mecab-ipadic-utf8
  # The external Japanese analysers (ChaSen, JUMAN), the X11 window lookup of the display capture
  # and the virtual X server its test runs on.
  chasen juman libxcb1-dev xvfb
  fonts-noto-cjk
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev
  iproute2 tcpdump
  # The package: its checks (appstreamcli, desktop-file-validate), cpack's dpkg-shlibdeps, setcap.
  appstream desktop-file-utils dpkg-dev libcap2-bin
  locales
  # The Windows pass of scripts/test.sh: the MinGW-w64 cross compiler (posix threads) and Wine
  # to run the .exe files; GoogleTest's source for the cross build comes with googletest.
  g++-mingw-w64-x86-64-posix wine64
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

if [ ${#missing[@]} -ne 0 ]; then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# A comma-decimal locale for the tests that check numbers do not follow the user's locale.
if ! locale -a 2>/dev/null | grep -qix 'de_DE.utf-\?8'; then
  echo "Generating the de_DE.UTF-8 locale"
  $SUDO localedef -i de_DE -f UTF-8 de_DE.UTF-8
fi
