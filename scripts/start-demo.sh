#!/usr/bin/env bash
# Prepares the demo database and settings file, then starts the program.
#
# The demo lives in ./demo: the database demo/vantrel.fdb (created once with
# vantrel-dbinit --demo, never overwritten) and demo/vantrel.ini, whose
# DBPATH is relative and so resolves against demo/ from any working folder.
# The program is pointed at that settings file through VANTREL_INI.
# Passwords of the demo accounts: VANTREL_ADMIN_PASSWORD and
# VANTREL_OPERATOR_PASSWORD when set, otherwise generated and printed once.
# They reach vantrel-dbinit through the environment, never as arguments
# (arguments are readable by every local user in /proc/*/cmdline).
set -euo pipefail
cd "$(dirname "$0")/.."

BUILD_DIR=${BUILD_DIR:-build}
case "$BUILD_DIR" in
  /*) BIN="$BUILD_DIR/bin" ;;
  *) BIN="$PWD/$BUILD_DIR/bin" ;;
esac
# The demo database and its settings file; VANTREL_DEMO_DIR puts them elsewhere.
DEMO="${VANTREL_DEMO_DIR:-$PWD/demo}"
DB="$DEMO/vantrel.fdb"
INI="$DEMO/vantrel.ini"

[ -x "$BIN/vantrel-dbinit" ] || { echo "start-demo: $BIN/vantrel-dbinit is missing; build first (scripts/setup.sh)" >&2; exit 1; }
mkdir -p "$DEMO"

# The settings file comes first: vantrel-dbinit --demo refuses one it
# cannot use, and the program keeps its cipher key for the database
# password there.
# It is private to the user (it will hold the cipher key and the protected
# database password) and appears whole or not at all.
if [ ! -e "$INI" ]; then
  tmp=$(umask 077 && mktemp "$DEMO/.vantrel.ini.XXXXXX")
  cat >"$tmp" <<'EOT'
[GENERAL]
SERVERNAME=
DBPATH=vantrel.fdb
DB_USERNAME=SYSDBA
DB_PASSWORD=
EOT
  mv -n "$tmp" "$INI"
  rm -f "$tmp"
  echo "Wrote $INI"
fi
export VANTREL_INI="$INI"

if [ ! -e "$DB" ]; then
  args=("$DB" --demo --scripts-dir "$PWD/data/scripts")
  [ -n "${VANTREL_ADMIN_PASSWORD:-}" ] && export VANTREL_ADMIN_PASSWORD
  [ -n "${VANTREL_OPERATOR_PASSWORD:-}" ] && export VANTREL_OPERATOR_PASSWORD
  out=$(QT_QPA_PLATFORM=offscreen "$BIN/vantrel-dbinit" "${args[@]}" 2>&1) || { echo "$out" >&2; exit 1; }
  echo "$out" | grep -v '^QStandardPaths:' || true
  if ! grep -q DISABLED <<<"$out"; then
    echo "Demo login: user 'admin' (administrator) or 'operator', with the passwords shown above."
  fi
else
  echo "Demo database: $DB (kept; its demo accounts are 'admin' and 'operator', passwords as printed when it was created)."
fi


# Start the program on the demo database, on the user's display.
[ -x "$BIN/vantrel" ] || { echo "start-demo: $BIN/vantrel is missing; build first (scripts/setup.sh)" >&2; exit 1; }
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "start-demo: no display (DISPLAY or WAYLAND_DISPLAY); run it in a desktop session, or under xvfb-run." >&2
  exit 1
fi

# set_ini FILE SECTION KEY VALUE: sets one key, adding the section if needed.
set_ini() {
  local tmp
  tmp=$(mktemp "$1.XXXXXX")
  awk -v sec="$2" -v key="$3" -v val="$4" '
    BEGIN { want = "[" toupper(sec) "]" }
    /^[[:space:]]*\[/ { if (inside && !done) { print key "=" val; done = 1 }
                         inside = (toupper($0) ~ "^[[:space:]]*\\[" toupper(sec) "\\]") }
    inside && toupper($0) ~ "^[[:space:]]*" toupper(key) "[[:space:]]*=" { if (!done) print key "=" val; done = 1; next }
    { print }
    END { if (!done) { if (!inside) print want; print key "=" val } }' "$1" >"$tmp" && mv "$tmp" "$1"
}

# The demo lab's instruments: the simulator on loopback, mapped into the
# settings file's [INSTRUMENTS]; runs then talk to it instead of simulating.
# It stops when the program exits (and by itself after a day at most).
SIM_PID=
SIM_OUT=$(mktemp)
# Stops the simulator and removes its output file, then ends with the
# program's own exit status: the simulator's end (143, by SIGTERM) must not
# become the script's under set -e.
stop_sim() {
  local status=$?
  if [ -n "$SIM_PID" ]; then
    kill "$SIM_PID" 2>/dev/null || true
    wait "$SIM_PID" 2>/dev/null || true
  fi
  rm -f "$SIM_OUT"
  exit "$status"
}
trap stop_sim EXIT
trap 'exit 130' INT TERM
if [ "${VANTREL_DEMO_SIMULATOR:-1}" != 0 ] && [ -x "$BIN/vantrel-instrument-sim" ]; then
  "$BIN/vantrel-instrument-sim" --any-port --max-seconds 86400 --write-ini "$INI" >"$SIM_OUT" 2>&1 &
  SIM_PID=$!
  for _ in $(seq 100); do
    grep -q '^ready' "$SIM_OUT" && break
    kill -0 "$SIM_PID" 2>/dev/null || break
    sleep 0.1
  done
fi
if [ -n "$SIM_PID" ] && grep -q '^ready' "$SIM_OUT"; then
  set_ini "$INI" PROCESS SIMULATION 0
  echo "Instrument simulator running (pid $SIM_PID): $(grep -v '^ready' "$SIM_OUT" | tr '\n' ' ')"
else
  [ -n "$SIM_PID" ] && { echo "start-demo: the instrument simulator did not start; runs use simulation mode:" >&2; cat "$SIM_OUT" >&2; }
  SIM_PID=
  set_ini "$INI" PROCESS SIMULATION 1
fi

echo "Settings: $INI"
echo "Starting Vantrel; log in as 'admin' or 'operator'."
"$BIN/vantrel" --settings "$INI" "$@"
