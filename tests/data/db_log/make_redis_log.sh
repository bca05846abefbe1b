#!/bin/sh
# Writes redis.log: a throw-away redis-server 7 on 127.0.0.1:63817 (start-up, a save into a
# directory removed under it, a clean save, shutdown), driven through redis-cli.
# Run on Debian with redis-server installed.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d /tmp/redisfixture.XXXXXX)
port=63817
redis-server --port $port --bind 127.0.0.1 --dir "$work" --logfile "$work/redis.log" \
  --enable-protected-configs yes --daemonize yes --pidfile "$work/redis.pid" --save "" --loglevel notice
cli() { redis-cli -p $port "$@" >/dev/null 2>&1 || true; }
sleep 0.5
cli SET greeting hello
mkdir "$work/gone"
cli CONFIG SET dir "$work/gone"
rmdir "$work/gone"
cli SAVE
cli CONFIG SET dir "$work"
cli SAVE
cli SHUTDOWN NOSAVE
sleep 0.5
cp "$work/redis.log" "$here/redis.log"
rm -rf "$work"
