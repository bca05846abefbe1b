#!/bin/sh
# Writes the SQL dump fixtures of this folder from a small shop database with one long note (its
# INSERT value list is over 200 bytes):
#   pg_dump_inserts.sql  pg_dump --inserts of a throw-away PostgreSQL 15 server on 127.0.0.1
#                        (an unusual port, data in a temporary directory, stopped and removed)
#   sqlite_dump.sql      sqlite3 .dump of the same tables in a temporary database file
# Run as root on Debian 12 with postgresql and sqlite3 installed.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
note="Delivery note: leave the parcel with the neighbour at number 12 if nobody answers the door; the customer asked twice that we ring the bell only once, because the baby sleeps in the afternoon, and that the invoice goes to the office address instead."

schema() {
    cat <<SQL
CREATE TABLE orders (id integer PRIMARY KEY, customer text NOT NULL, total numeric(10,2), note text);
INSERT INTO orders VALUES (1, 'ada', 12.50, NULL);
INSERT INTO orders VALUES (2, 'O''Brien', 99.00, 'gift wrap');
INSERT INTO orders VALUES (3, 'chen', 7.25, '$note');
CREATE INDEX orders_customer ON orders (customer);
SQL
}

pg_dump_fixture() {
    bin=/usr/lib/postgresql/15/bin
    work=$(mktemp -d /tmp/pgsqlfixture.XXXXXX)
    chown postgres "$work"
    port=54823
    as_pg() { su postgres -s /bin/sh -c "$*"; }
    as_pg "$bin/initdb -D $work/data -A trust -U postgres >/dev/null"
    {
        echo "listen_addresses = '127.0.0.1'"
        echo "port = $port"
        echo "unix_socket_directories = '$work'"
    } >> "$work/data/postgresql.conf"
    as_pg "$bin/pg_ctl -D $work/data -l $work/server.log -w start >/dev/null"
    schema > "$work/schema.sql"
    chown postgres "$work/schema.sql"
    as_pg "$bin/psql -h 127.0.0.1 -p $port -U postgres -X -q -d postgres -f $work/schema.sql >/dev/null"
    as_pg "$bin/pg_dump -h 127.0.0.1 -p $port -U postgres --inserts --no-owner --table=orders postgres" \
        > "$here/pg_dump_inserts.sql"
    as_pg "$bin/pg_ctl -D $work/data -m fast -w stop >/dev/null"
    rm -rf "$work"
}

sqlite_fixture() {
    work=$(mktemp -d /tmp/sqlitefixture.XXXXXX)
    schema | sqlite3 "$work/shop.db"
    sqlite3 "$work/shop.db" .dump > "$here/sqlite_dump.sql"
    rm -rf "$work"
}

pg_dump_fixture
sqlite_fixture
