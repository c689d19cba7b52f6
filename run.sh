#!/usr/bin/env bash
# Sets everything up on a fresh Debian 12 machine and starts Vantrel on the
# embedded demo database.
set -euo pipefail
cd "$(dirname "$0")"
scripts/setup.sh
exec scripts/start-demo.sh "$@"
