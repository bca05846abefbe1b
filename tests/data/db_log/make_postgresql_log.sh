#!/bin/sh
# Writes postgresql.log: a throw-away PostgreSQL 15 cluster on 127.0.0.1:54817 logging with the
# prefix '%m [%p] ' and every statement's duration, driven through psql, then stopped and removed.
# Run as root on Debian with postgresql installed.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
bin=/usr/lib/postgresql/15/bin
work=$(mktemp -d /tmp/pgfixture.XXXXXX)
chown postgres "$work"
port=54817
as_pg() { su postgres -s /bin/sh -c "$*"; }
as_pg "$bin/initdb -D $work/data -A trust -U postgres >/dev/null"
cat >> "$work/data/postgresql.conf" <<CONF
listen_addresses = '127.0.0.1'
port = $port
unix_socket_directories = '$work'
log_line_prefix = '%m [%p] '
log_min_duration_statement = 0
log_timezone = 'UTC'
logging_collector = off
CONF
as_pg "$bin/pg_ctl -D $work/data -l $work/server.log -w start >/dev/null"
psql() { as_pg "$bin/psql -h 127.0.0.1 -p $port -U postgres -X -q $* >/dev/null 2>&1" || true; }
psql "-d postgres -c 'CREATE TABLE orders (id int PRIMARY KEY, customer text, total numeric)'"
psql "-d postgres -c \"INSERT INTO orders VALUES (1, 'ada', 12.5), (2, 'bob', 99)\""
psql "-d postgres -c 'SELECT   id,   customer
  FROM orders
  WHERE total > 10'"
psql "-d postgres -c 'SELECT pg_sleep(0.15)'"
psql "-d postgres -c \"INSERT INTO orders VALUES (1, 'eve', 1)\""
psql "-d postgres -c 'SELECT missing_column FROM orders'"
psql "-d no_such_database -c 'SELECT 1'"
psql "-d postgres -c 'SELECT count(*) FROM orders'"
as_pg "$bin/pg_ctl -D $work/data -m fast -w stop >/dev/null"
# Keep the statement traffic and errors; start-up chatter before the first statement goes.
awk '/duration:|ERROR:|FATAL:|STATEMENT:|DETAIL:/ {keep=1} keep' "$work/server.log" > "$here/postgresql.log"
rm -rf "$work"
