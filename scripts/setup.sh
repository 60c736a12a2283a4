#!/usr/bin/env bash
# Installs every Debian package that building, running and testing Corvel need, then configures
# and builds. Safe to run again: apt-get skips what is installed, CMake rebuilds only what changed.
#   scripts/setup.sh            install + configure + build (build/)
#   scripts/setup.sh --no-build install only
#   BUILD_DIR=… CMAKE_ARGS=…    another build folder or extra CMake options
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  build-essential cmake ninja-build pkg-config git
  qt6-base-dev qt6-base-dev-tools qt6-declarative-dev qt6-declarative-dev-tools
  qt6-tools-dev qt6-l10n-tools
  qcoro-qt6-dev
  libxcb1-dev libxcb-keysyms1-dev libxcb-xtest0-dev libgl-dev
  libcpp-httplib-dev libsqlite3-dev
  qml6-module-qtquick qml6-module-qtquick-controls qml6-module-qtquick-layouts
  qml6-module-qtquick-window qml6-module-qtquick-templates qml6-module-qtquick-shapes
  qml6-module-qtqml-workerscript qml6-module-qttest qml6-module-qtqml qml6-module-qtqml-models
  qt6-qpa-plugins
  xvfb xauth openbox trayer dbus-daemon xdotool x11-utils xclip imagemagick curl python3 procps
  fonts-dejavu-core
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
  SUDO=""; [ "$(id -u)" -eq 0 ] || SUDO=sudo
  $SUDO apt-get update
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi

[ "${1:-}" = "--no-build" ] && exit 0

build_dir=${BUILD_DIR:-build}
# shellcheck disable=SC2086
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=${BUILD_TYPE:-RelWithDebInfo} ${CMAKE_ARGS:-}
cmake --build "$build_dir"
