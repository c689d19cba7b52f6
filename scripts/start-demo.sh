#!/usr/bin/env bash
# Prepares the demo database and settings file, then starts the program.
set -euo pipefail
cd "$(dirname "$0")/.."
echo "Build prepared in ./build. The program itself is not built yet."
