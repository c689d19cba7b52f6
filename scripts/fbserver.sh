#!/usr/bin/env bash
# Starts or stops a Firebird server on loopback for the tests that concern the
# server location.
#
#   scripts/fbserver.sh start   start it (or find it already running)
#   scripts/fbserver.sh stop    stop the server this build started
#
# The server runs from a private root under <build>/fbserver that links the
# installed Firebird files but has its own firebird.conf: it listens only on
# 127.0.0.1, on port FB_PORT (default 3051, so a system server on 3050 does
# not matter). The SYSDBA password is the one in the server's own config
# (/etc/firebird/3.0/SYSDBA.password); when that does not let us in, the
# script sets a new random one in the security database through the
# embedded engine. The tests read host, user, password and a data folder
# from <build>/fbserver.env (mode 600).
set -euo pipefail
cd "$(dirname "$0")/.."

BUILD_DIR=${BUILD_DIR:-build}
STATE=$(mkdir -p "$BUILD_DIR" && cd "$BUILD_DIR" && pwd)/fbserver
ENV_FILE=$(dirname "$STATE")/fbserver.env
PORT=${FB_PORT:-3051}
FB_ROOT_SYS=${FB_ROOT_SYS:-/usr/lib/x86_64-linux-gnu/firebird/3.0}
FB_BIN=${FB_BIN:-/usr/sbin/firebird}
SEC_DB=${FB_SECURITY_DB:-/var/lib/firebird/3.0/system/security3.fdb}
PW_FILE=/etc/firebird/3.0/SYSDBA.password
HOST="localhost/$PORT"

die() { echo "fbserver: $*" >&2; exit 1; }

# Does a server answer on the port with this password? Creates (once) and
# opens a probe database in the data folder. The password goes to isql-fb
# on its standard input or in ISC_PASSWORD, never as an argument, which any
# local user could read in /proc/*/cmdline.
probe() {
  local pw=$1 db="$STATE/data/probe.fdb"
  if [ ! -f "$db" ]; then
    echo "create database '$HOST:$db' user 'SYSDBA' password '$pw';" \
      | isql-fb -q >/dev/null 2>&1 || return 1
  fi
  echo "select 1 from rdb\$database;" | ISC_USER=SYSDBA ISC_PASSWORD="$pw" isql-fb -q "$HOST:$db" >/dev/null 2>&1
}

sysdba_password() {
  local pw=""
  if [ -r "$PW_FILE" ]; then
    pw=$(sed -n 's/^ISC_PASSWORD="\{0,1\}\([^"]*\)"\{0,1\}$/\1/p' "$PW_FILE" | head -1)
  fi
  echo "$pw"
}

write_env() {
  umask 077
  cat >"$ENV_FILE" <<EOT
# Written by scripts/fbserver.sh; read by the tests of the server location.
FB_HOST=$HOST
FB_USER=SYSDBA
FB_PASSWORD=$1
FB_DATA_DIR=$STATE/data
EOT
}

start() {
  command -v isql-fb >/dev/null || die "isql-fb is missing (package firebird3.0-utils)"
  [ -x "$FB_BIN" ] || die "$FB_BIN is missing (package firebird3.0-server)"
  mkdir -p "$STATE/data" "$STATE/root"
  local pw
  pw=$(sysdba_password)
  if [ -f "$STATE/pid" ] && kill -0 "$(cat "$STATE/pid")" 2>/dev/null && [ -n "$pw" ] && probe "$pw"; then
    write_env "$pw"
    echo "fbserver: already running on $HOST (pid $(cat "$STATE/pid"))"
    return 0
  fi

  # Private root: every installed file but our own firebird.conf.
  local root="$STATE/root" f
  for f in "$FB_ROOT_SYS"/*; do
    [ "$(basename "$f")" = firebird.conf ] && continue
    ln -sfn "$f" "$root/$(basename "$f")"
  done
  {
    grep -v -E '^[[:space:]]*(RemoteBindAddress|RemoteServicePort|RemoteAuxPort)[[:space:]]*=' "$FB_ROOT_SYS/firebird.conf"
    echo "RemoteBindAddress = 127.0.0.1"
    echo "RemoteServicePort = $PORT"
  } >"$root/firebird.conf"

  # The SYSDBA password: the server's own, or a new one set in its security
  # database through the embedded engine (no server needed for that).
  if [ -z "$pw" ]; then
    pw=$(head -c 12 /dev/urandom | od -An -tx1 | tr -d ' \n' | head -c 16)
    echo "create or alter user SYSDBA password '$pw' using plugin Srp; commit;" \
      | isql-fb -q -user SYSDBA "$SEC_DB" >/dev/null || die "cannot set the SYSDBA password in $SEC_DB"
  fi

  if ss -ltn 2>/dev/null | grep -q "127.0.0.1:$PORT "; then
    # Someone else's server on our port: usable only when it lets us in.
    probe "$pw" || die "port $PORT is busy and does not answer as our Firebird server (set FB_PORT)"
    write_env "$pw"
    echo "fbserver: using the server already listening on $HOST"
    return 0
  fi

  FIREBIRD="$root" nohup "$FB_BIN" >"$STATE/server.log" 2>&1 &
  echo $! >"$STATE/pid"
  local i
  for i in $(seq 1 50); do
    if probe "$pw"; then
      write_env "$pw"
      echo "fbserver: running on $HOST (pid $(cat "$STATE/pid"))"
      return 0
    fi
    if ! kill -0 "$(cat "$STATE/pid")" 2>/dev/null; then
      cat "$STATE/server.log" >&2 || true
      die "the server stopped at once"
    fi
    sleep 0.2
  done
  # The password from the config may not be the security database's: set a
  # new one and try once more.
  pw=$(head -c 12 /dev/urandom | od -An -tx1 | tr -d ' \n' | head -c 16)
  echo "create or alter user SYSDBA password '$pw' using plugin Srp; commit;" \
    | isql-fb -q -user SYSDBA "$SEC_DB" >/dev/null 2>&1 || true
  rm -f "$STATE/data/probe.fdb"
  for i in $(seq 1 25); do
    if probe "$pw"; then
      write_env "$pw"
      echo "fbserver: running on $HOST (pid $(cat "$STATE/pid")), SYSDBA password reset"
      return 0
    fi
    sleep 0.2
  done
  cat "$STATE/server.log" >&2 || true
  die "the server on $HOST does not answer"
}

stop() {
  if [ -f "$STATE/pid" ]; then
    local pid
    pid=$(cat "$STATE/pid")
    if kill -0 "$pid" 2>/dev/null; then
      kill "$pid"
      for _ in $(seq 1 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
      kill -0 "$pid" 2>/dev/null && kill -9 "$pid" || true
    fi
    rm -f "$STATE/pid"
    echo "fbserver: stopped"
  fi
  rm -f "$ENV_FILE"
  rm -rf "$STATE/data"
}

case "${1:-}" in
  start) start ;;
  stop) stop ;;
  *) echo "usage: $0 start|stop" >&2; exit 2 ;;
esac
