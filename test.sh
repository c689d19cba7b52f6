#!/usr/bin/env bash
# Sets everything up on a fresh Debian 12 machine, builds, and runs every
# test. Exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")"
VANTREL_TESTS=ON scripts/setup.sh
BUILD_DIR=${BUILD_DIR:-build}

# The tests of the server location need a Firebird server on loopback.
scripts/fbserver.sh start
trap 'scripts/fbserver.sh stop' EXIT

ctest --test-dir "$BUILD_DIR" --output-on-failure -j"$(nproc)" --timeout 900
