#!/bin/sh
# Writes mariadb_error.log: the error log of a throw-away MariaDB server on 127.0.0.1:33817
# (start-up, a failed login, shutdown). Its lines carry no ISO time with "T" and "Z", so they
# give no MySQL record. Run as root on Debian with mariadb-server installed.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d /tmp/mariadbfixture.XXXXXX)
chown mysql "$work"
port=33817
mariadb-install-db --user=mysql --datadir="$work/data" --auth-root-authentication-method=normal \
  --skip-test-db >/dev/null 2>&1
mariadbd --user=mysql --datadir="$work/data" --port=$port --bind-address=127.0.0.1 \
  --socket="$work/mysqld.sock" --pid-file="$work/mysqld.pid" --log-error="$work/error.log" \
  --skip-log-bin --innodb-buffer-pool-size=16M --log-warnings=4 &
for i in $(seq 50); do [ -S "$work/mysqld.sock" ] && break; sleep 0.2; done
mariadb -h 127.0.0.1 -P $port -u nobody -pwrong -e 'SELECT 1' >/dev/null 2>&1 || true
mariadb -S "$work/mysqld.sock" -u root -e 'SELECT 1' >/dev/null 2>&1 || true
mariadb-admin -S "$work/mysqld.sock" -u root shutdown
wait
cp "$work/error.log" "$here/mariadb_error.log"
rm -rf "$work"
