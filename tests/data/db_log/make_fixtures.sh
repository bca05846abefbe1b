#!/bin/sh
# Writes the database log fixtures of this folder from throw-away servers on 127.0.0.1, each on
# an unusual port with its data in a temporary directory, stopped and removed when done:
#   postgresql.log     PostgreSQL 15 logging with the prefix '%m [%p] ' and every statement's
#                      duration, driven through psql (fast and slow statements, errors, a FATAL)
#   redis.log          redis-server 7: start-up, a save into a directory removed under it, a
#                      clean save, shutdown, driven through redis-cli
#   mariadb_error.log  the MariaDB error log (start-up, a failed login, shutdown); its lines
#                      carry no ISO time with "T" and "Z", so they give no MySQL record
# Run as root on Debian 12 with postgresql, redis-server and mariadb-server installed.
set -eu
here=$(cd "$(dirname "$0")" && pwd)

postgresql_log() {
    bin=/usr/lib/postgresql/15/bin
    work=$(mktemp -d /tmp/pgfixture.XXXXXX)
    chown postgres "$work"
    port=54817
    as_pg() { su postgres -s /bin/sh -c "$*"; }
    as_pg "$bin/initdb -D $work/data -A trust -U postgres >/dev/null"
    {
        echo "listen_addresses = '127.0.0.1'"
        echo "port = $port"
        echo "unix_socket_directories = '$work'"
        echo "log_line_prefix = '%m [%p] '"
        echo "log_min_duration_statement = 0"
        echo "log_timezone = 'UTC'"
        echo "logging_collector = off"
    } >> "$work/data/postgresql.conf"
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
}

redis_log() {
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
}

mariadb_log() {
    work=$(mktemp -d /tmp/mariadbfixture.XXXXXX)
    chown mysql "$work"
    port=33817
    mariadb-install-db --user=mysql --datadir="$work/data" --auth-root-authentication-method=normal \
      --skip-test-db >/dev/null 2>&1
    mariadbd --user=mysql --datadir="$work/data" --port=$port --bind-address=127.0.0.1 \
      --socket="$work/mysqld.sock" --pid-file="$work/mysqld.pid" --log-error="$work/error.log" \
      --skip-log-bin --innodb-buffer-pool-size=16M --log-warnings=4 2>/dev/null &
    for i in $(seq 50); do [ -S "$work/mysqld.sock" ] && break; sleep 0.2; done
    mariadb -h 127.0.0.1 -P $port -u nobody -pwrong -e 'SELECT 1' >/dev/null 2>&1 || true
    mariadb -S "$work/mysqld.sock" -u root -e 'SELECT 1' >/dev/null 2>&1 || true
    mariadb-admin -S "$work/mysqld.sock" -u root shutdown
    wait
    cp "$work/error.log" "$here/mariadb_error.log"
    rm -rf "$work"
}

postgresql_log
redis_log
mariadb_log
