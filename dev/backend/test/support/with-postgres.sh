#!/usr/bin/env bash
# Runs a command against a private PostgreSQL 15 server started here: a fresh
# cluster in a temporary folder, a free port on 127.0.0.1, its socket in the
# same folder, trust authentication for the loopback only. The command sees
# HALCYRA_TEST_DATABASE_URL. PostgreSQL refuses to run as root, so as root the
# server runs as the unprivileged "postgres" user.
set -uo pipefail
bin=${HALCYRA_PG_BIN:-/usr/lib/postgresql/15/bin}
if [ ! -x "$bin/initdb" ]; then
  if [ "${HALCYRA_REQUIRE_SERVICES:-0}" = 1 ]; then
    echo "PostgreSQL 15 is not installed ($bin/initdb); install postgresql-15" >&2
    exit 1
  fi
  echo "PostgreSQL 15 is not installed ($bin/initdb): the suite did not run against a server" >&2
  exit 0
fi

dir=$(mktemp -d "${TMPDIR:-/tmp}/halcyra-pg-XXXXXX")
as_server() { "$@"; }
if [ "$(id -u)" = 0 ]; then
  chown postgres: "$dir"
  as_server() { runuser -u postgres -- "$@"; }
fi
port=$(node -e 'const s=require("net").createServer().listen(0,"127.0.0.1",()=>{console.log(s.address().port);s.close()})')

stop() {
  as_server "$bin/pg_ctl" -D "$dir/data" -m immediate stop >/dev/null 2>&1
  rm -rf "$dir"
}
trap stop EXIT

if ! as_server "$bin/initdb" -D "$dir/data" -U halcyra --auth=trust -E UTF8 --locale=C.UTF-8 >"$dir/initdb.log" 2>&1; then
  cat "$dir/initdb.log" >&2
  exit 1
fi
if ! as_server "$bin/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 60 \
  -o "-p $port -k $dir -c listen_addresses=127.0.0.1 -c fsync=off -c max_connections=200" start >/dev/null; then
  cat "$dir/server.log" >&2
  exit 1
fi
echo "PostgreSQL $("$bin/postgres" --version | awk '{print $3}') on 127.0.0.1:$port"
HALCYRA_TEST_DATABASE_URL="postgres://halcyra@127.0.0.1:$port/postgres" "$@"
