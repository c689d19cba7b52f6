#!/usr/bin/env bash
# Installs every Debian package the project needs (only those missing),
# then configures and builds into ./build. Safe to run again.
# VANTREL_TESTS=ON|OFF builds the tests and benchmarks or leaves them out
# (./test.sh sets ON, ./run.sh OFF); unset, the build folder keeps its choice.
set -euo pipefail
cd "$(dirname "$0")/.."

PACKAGES=(
  cmake ninja-build g++ pkg-config
  qt6-base-dev qt6-base-dev-tools libqt6sql6-ibase qt6-charts-dev libqt6opengl6-dev libgl-dev
  libqscintilla2-qt6-dev
  firebird3.0-server-core firebird3.0-utils firebird3.0-server firebird-dev
  libjpeg-dev libsodium-dev libgtest-dev libgmock-dev libbenchmark-dev
  fonts-liberation2 lua5.4 clang libclang-rt-14-dev
  xvfb xauth poppler-utils
)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

BUILD_DIR=${BUILD_DIR:-build}
TESTS_ARG=()
[ -n "${VANTREL_TESTS:-}" ] && TESTS_ARG=(-DVANTREL_TESTS="$VANTREL_TESTS")
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=${BUILD_TYPE:-RelWithDebInfo} "${TESTS_ARG[@]}" ${CMAKE_EXTRA_ARGS:-}
cmake --build "$BUILD_DIR" -j"$(nproc)"
