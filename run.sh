#!/usr/bin/env bash
# Sets everything up on a fresh Debian 12 machine and starts Vantrel on the
# embedded demo database. Builds the program without its tests and
# benchmarks (./test.sh builds those).
set -euo pipefail
cd "$(dirname "$0")"
VANTREL_TESTS=OFF scripts/setup.sh
exec scripts/start-demo.sh "$@"
