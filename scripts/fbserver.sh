#!/usr/bin/env bash
# Starts or stops a Firebird server on loopback for the tests that concern
# the server location. (Filled in with the data access work.)
set -euo pipefail
case "${1:-}" in
  start) : ;;
  stop) : ;;
  *) echo "usage: $0 start|stop" >&2; exit 2 ;;
esac
