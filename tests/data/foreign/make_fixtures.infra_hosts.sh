#!/usr/bin/env bash
# Makes the real outputs of this folder that the infrastructure tools' tests paste windows of a
# tool's lines into: a git graph, two JSON listings, a table of "key : value" lines, and a script
# whose checks print "failed: [Errno 111] ..." and an "Error: " line. See README.md. Needs git,
# docker.io (its client only), iproute2 and python3; the checks connect to closed ports of
# 127.0.0.1 only.
set -euo pipefail

export LC_ALL=C.UTF-8 LANG=C.UTF-8 LANGUAGE= TZ=UTC NO_COLOR=1 TERM=dumb
OUT=$(cd "$(dirname "$0")" && pwd)
W=/tmp/brevora-infra-hosts
rm -rf "$W"
mkdir -p "$W/home"
export HOME="$W/home"
export GIT_AUTHOR_NAME="Dev Example" GIT_AUTHOR_EMAIL=dev@example.com
export GIT_COMMITTER_NAME="Dev Example" GIT_COMMITTER_EMAIL=dev@example.com

# run FILE 'COMMAND': FILE holds the command after "$ " and what it printed on stdout and stderr.
run() {
    { printf '$ %s\n' "$2"; (eval "$2") </dev/null 2>&1 || true; } >"$OUT/$1"
}

# ---- git log --graph of a repository with two merged branches ----------------------------------
R="$W/tiles"
mkdir -p "$R" && cd "$R"
git init -q -b main
commit() { # commit DATE SUBJECT
    git add -A
    GIT_AUTHOR_DATE="$1" GIT_COMMITTER_DATE="$1" git commit -q -m "$2"
}
printf 'tiles\n' >README
commit "2024-05-02T09:00:00Z" "Start the tile server"
git checkout -q -b cache
printf 'ttl = 60\n' >cache.conf
commit "2024-05-03T10:00:00Z" "Cache rendered tiles"
git checkout -q main
printf 'port = 8080\n' >server.conf
commit "2024-05-03T11:00:00Z" "Serve on port 8080"
git checkout -q -b retries
printf 'retries = 3\n' >fetch.conf
commit "2024-05-04T09:30:00Z" "Retry failed fetches three times"
git checkout -q main
GIT_AUTHOR_DATE="2024-05-04T12:00:00Z" GIT_COMMITTER_DATE="2024-05-04T12:00:00Z" git merge -q --no-ff -m "Merge branch 'cache'" cache
GIT_AUTHOR_DATE="2024-05-05T08:00:00Z" GIT_COMMITTER_DATE="2024-05-05T08:00:00Z" git merge -q --no-ff -m "Merge branch 'retries'" retries
printf 'fail fast on a broken style sheet\n' >>README
commit "2024-05-05T09:00:00Z" "Fail fast when a style sheet does not parse"
run git_log_graph.txt 'git log --graph --oneline --all'

# ---- docker's JSON of its default context (read from the client's own store, no daemon) -----------
run docker_context_inspect.txt 'docker context inspect'

# ---- iproute2's JSON listing of the loopback device ---------------------------------------------
run ip_addr_json.txt 'ip -pretty -json addr show lo'

# ---- The kernel's "key : value" table of the first processor -------------------------------------
run cpuinfo.txt "sed -n '1,/^\$/p' /proc/cpuinfo"

# ---- A script that checks services on closed loopback ports --------------------------------------
cd "$W"
cat >check_services.py <<'PY'
import socket
import sys

down = 0
for name, port in (("api", 9), ("cache", 7)):
    print(f"checking {name} on 127.0.0.1:{port}")
    try:
        socket.create_connection(("127.0.0.1", port), timeout=2).close()
        print("ok")
    except OSError as error:
        down += 1
        print(f"failed: {error}")
print(f"Error: {down} of 2 services are down")
sys.exit(1 if down else 0)
PY
run service_check.txt 'python3 check_services.py'
