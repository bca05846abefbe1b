#!/usr/bin/env bash
# Makes the real outputs of this folder: runs of tools whose output holds words that other
# plugins of the library also use (test ids with "::test_", "[ci]" in commit subjects, module
# paths ending in "error", psql's 'type "x" does not exist'). See README.md beside this script for
# the packages it needs and for the fixtures written by hand. Run as root (the PostgreSQL session
# runs as user postgres).
set -euo pipefail

export LC_ALL=C.UTF-8 LANG=C.UTF-8 LANGUAGE= TZ=UTC
export COLUMNS=100 NO_COLOR=1 TERM=dumb
OUT=$(cd "$(dirname "$0")" && pwd)
W=/tmp/brevora-foreign-fixtures
# The Rust tool chain stays where it was installed when HOME moves below.
export RUSTUP_HOME=${RUSTUP_HOME:-$HOME/.rustup} CARGO_HOME=${CARGO_HOME:-$HOME/.cargo}
export PATH="$CARGO_HOME/bin:$PATH"
rm -rf "$W"
mkdir -p "$W/home"
export HOME="$W/home"
export GIT_AUTHOR_NAME="Dev Example" GIT_AUTHOR_EMAIL=dev@example.com
export GIT_COMMITTER_NAME="Dev Example" GIT_COMMITTER_EMAIL=dev@example.com
unset RUST_BACKTRACE

# session FILE PROMPT 'COMMAND'...: FILE holds, for each command, the prompt and the command as
# typed, then everything it printed on stdout and stderr; a failing command is recorded too.
session() {
    local file="$OUT/$1" prompt=$2
    shift 2
    : >"$file"
    for command in "$@"; do
        { printf '%s%s\n' "$prompt" "$command"; (eval "$command") </dev/null 2>&1 || true; } >>"$file"
    done
}

# ---- git log of a repository whose commit subjects say "[ci]" ----------------------------------
R="$W/shop"
mkdir -p "$R" && cd "$R"
git init -q -b main
commit() { # commit DATE SUBJECT [BODY]
    git add -A
    GIT_AUTHOR_DATE="$1" GIT_COMMITTER_DATE="$1" git commit -q -m "$2" ${3:+-m "$3"}
}
mkdir -p .circleci .github/workflows src tests
printf 'version: 2.1\njobs:\n  test:\n    docker:\n      - image: cimg/python:3.12\n' >.circleci/config.yml
printf 'def total(items):\n    return sum(items)\n' >src/cart.py
commit "2024-04-02T09:12:00Z" "Add cart totals and the CircleCI job"
printf '    steps:\n      - checkout\n      - run: pytest -q\n' >>.circleci/config.yml
commit "2024-04-03T10:40:00Z" "[ci] run the tests on every push"
printf 'def test_total():\n    from src.cart import total\n    assert total([1, 2]) == 3\n' >tests/test_cart.py
commit "2024-04-03T16:05:00Z" "Test the cart total"
printf '      - restore_cache:\n          key: pip-{{ checksum "requirements.txt" }}\n' >>.circleci/config.yml
printf 'pytest==8.1.1\n' >requirements.txt
commit "2024-04-05T08:30:00Z" "[ci] cache pip downloads" "Test plan: push twice and compare the step times."
printf 'name: lint\non: [push]\njobs:\n  lint:\n    runs-on: ubuntu-latest\n    steps:\n      - uses: actions/checkout@v4\n      - run: echo "::group::flake8"\n' >.github/workflows/lint.yml
commit "2024-04-08T11:00:00Z" "[ci] lint on GitHub Actions too"
printf 'def total(items, discount=0):\n    return sum(items) - discount\n' >src/cart.py
commit "2024-04-09T14:22:00Z" "Cart: apply a discount"
sed -i 's/cimg\/python:3.12/cimg\/python:3.12.3/' .circleci/config.yml
commit "2024-04-10T09:45:00Z" "[ci] pin the Python image to 3.12.3"
printf 'def tax(amount, rate):\n    return round(amount * rate, 2)\n' >src/tax.py
commit "2024-04-11T13:10:00Z" "Add tax rounding"
printf '      - run: echo "::error file=src/tax.py::rounding differs"\n' >>.github/workflows/lint.yml
commit "2024-04-12T15:30:00Z" "[ci] report rounding drift as an error annotation"
printf 'def test_tax():\n    from src.tax import tax\n    assert tax(10, 0.07) == 0.7\n' >tests/test_tax.py
commit "2024-04-15T10:00:00Z" "Test tax rounding"
git rm -q .github/workflows/lint.yml
commit "2024-04-16T09:00:00Z" "[ci] drop the duplicate lint workflow" "The CircleCI job runs flake8 already."
printf 'billing plan: pro\n' >PLANS.txt
commit "2024-04-17T12:00:00Z" "Document the billing plans"
session git_log_ci.txt '$ ' 'git log --stat' 'git log --oneline --grep "\[ci\]"'

# ---- A Rust crate without dependencies: cargo test with a panic, a panic with its backtrace,
# ---- and cargo fmt --check -----------------------------------------------------------------------
C="$W/ledger"
mkdir -p "$C/src/money" && cd "$C"
cat >Cargo.toml <<'TOML'
[package]
name = "ledger"
version = "0.1.0"
edition = "2021"

[dependencies]
TOML
cat >src/lib.rs <<'RS'
pub mod api;
pub mod money;
RS
cat >src/money/mod.rs <<'RS'
/// Amounts in cents.
pub struct Amount {
    pub cents: i64,
    count: u32,
}

pub fn parse_cents(text: &str) -> Option<i64> {
    let (units, cents) = text.split_once('.').unwrap_or((text, "0"));
    let units: i64 = units.trim().parse().ok()?;
    let cents: i64 = cents.parse().ok()?;
    Some(units * 100 + cents)
}

pub fn split_evenly(cents: i64, parts: i64) -> Vec<i64> {
    let share = cents / parts;
    (0..parts).map(|_| share).collect()
}

#[cfg(test)]
mod tests {
    use super::*;

    #[test]
    fn test_parse_cents() {
        assert_eq!(parse_cents("12.5"), Some(1250));
    }

    #[test]
    fn test_parse_whole() {
        assert_eq!(parse_cents("7"), Some(700));
    }

    #[test]
    fn test_split_keeps_every_cent() {
        let parts = split_evenly(1000, 3);
        assert_eq!(parts.iter().sum::<i64>(), 1000, "shares {:?} lose a cent", parts);
    }

    #[test]
    fn test_split_in_two() {
        assert_eq!(split_evenly(10, 2), vec![5, 5]);
    }

    #[test]
    #[ignore]
    fn test_parse_large_amounts() {
        assert_eq!(parse_cents("99999999999.99"), Some(9999999999999));
    }
}
RS
cat >src/api.rs <<'RS'
pub mod error {
    #[derive(Debug)]
    pub struct ApiError {
        pub status: u16,
        pub message: String,
    }

    impl std::fmt::Display for ApiError {
        fn fmt(&self, f: &mut std::fmt::Formatter<'_>) -> std::fmt::Result {
            write!(f, "{} {}", self.status, self.message)
        }
    }

    impl std::error::Error for ApiError {}

    fn verdict(status: u16) -> Result<u16, ApiError> {
        if status >= 500 {
            return Err(ApiError { status, message: "upstream ledger unavailable".into() });
        }
        Ok(status)
    }

    #[inline(never)]
    pub fn check(status: u16) -> u16 {
        verdict(status).unwrap()
    }
}

pub fn fetch_balance(account: &str) -> u16 {
    let status = if account.starts_with("acct-9") { 502 } else { 200 };
    error::check(status)
}
RS
cat >src/main.rs <<'RS'
fn main() {
    for account in ["acct-1001", "acct-9002"] {
        println!("balance of {}: {}", account, ledger::api::fetch_balance(account));
    }
}
RS
cargo build -q --offline 2>/dev/null || true
session cargo_test_panic.txt '$ ' 'cargo test --offline'
cargo build -q --offline 2>/dev/null || true
session rust_backtrace.txt '$ ' 'RUST_BACKTRACE=1 cargo run -q --offline'
sed -i 's/^pub fn split_evenly(cents: i64, parts: i64) -> Vec<i64> {$/pub fn split_evenly(cents:i64,parts:i64)->Vec<i64>{/; s/^    let share = cents \/ parts;$/    let share=cents\/parts;/' src/money/mod.rs
sed -i 's/^pub mod money;$/pub mod money ;/' src/lib.rs
session cargo_fmt_check.txt '$ ' 'cargo fmt --check'

# ---- pytest: parameters with blanks in their ids, verbose and as a JUnit report -----------------
P="$W/geo"
mkdir -p "$P/tests" && cd "$P"
cat >tests/test_geo.py <<'PY'
import pytest


def parse_point(text):
    x, y = (float(part) for part in text.split(","))
    return x, y


@pytest.mark.parametrize("text, expected", [
    ("1,2", (1.0, 2.0)),
    (" 3.5 , 4 ", (3.5, 4.0)),
    ("-1, 0", (-1.0, 0.5)),
])
def test_parse_point(text, expected):
    assert parse_point(text) == expected


def test_parse_point_rejects_one_number():
    with pytest.raises(ValueError):
        parse_point("7")


@pytest.mark.skip(reason="polar form not written yet")
def test_parse_polar():
    pass
PY
session pytest_param_ids.txt '$ ' 'python3 -m pytest -v -p no:cacheprovider tests'
python3 -m pytest -q -p no:cacheprovider tests --junitxml="$W/junit.xml" -o junit_family=xunit1 >/dev/null 2>&1 || true
sed -E 's/timestamp="[^"]*"/timestamp="2024-05-01T10:00:00.000000+00:00"/; s/hostname="[^"]*"/hostname="build"/; s/time="[0-9.]+"/time="0.010"/g' \
    "$W/junit.xml" >"$OUT/pytest_junit.xml"

# ---- node:test with the TAP reporter --------------------------------------------------------------
N="$W/cart-js"
mkdir -p "$N/test" && cd "$N"
cat >test/cart.test.js <<'JS'
const test = require('node:test');
const assert = require('node:assert');

function total(items) {
  return items.reduce((sum, item) => sum + item.price * item.qty, 0);
}

test('total of an empty cart', () => {
  assert.strictEqual(total([]), 0);
});

test('total of two lines', () => {
  assert.deepStrictEqual(
    { total: total([{ price: 2, qty: 3 }, { price: 1.5, qty: 2 }]) },
    { total: 9.5 },
  );
});

test('discounts', async (t) => {
  await t.test('ten percent', () => {
    assert.strictEqual(total([{ price: 10, qty: 1 }]) * 0.9, 9);
  });
  await t.test('never below zero', () => {
    assert.strictEqual(Math.max(total([{ price: -5, qty: 1 }]), 0), 0);
  });
});
JS
session node_test_tap.txt '$ ' 'node --test --test-reporter=tap test/'
sed -i -E 's/(duration_ms:? )[0-9.]+$/\11.5/' "$OUT/node_test_tap.txt"

# ---- Memory errors: valgrind and AddressSanitizer on a small C program ------------------------
M="$W/buffers"
mkdir -p "$M" && cd "$M"
cat >buffers.c <<'C'
#include <stdlib.h>
#include <string.h>
#include <stdio.h>

static char *copy_name(const char *name) {
    char *copy = malloc(strlen(name));
    strcpy(copy, name);
    return copy;
}

int main(void) {
    char *name = copy_name("inventory");
    int *counts = malloc(4 * sizeof(int));
    printf("%s %d\n", name, counts[4]);
    free(name);
    return 0;
}
C
gcc -g -O0 -o buffers buffers.c
session valgrind_memcheck.txt '$ ' 'valgrind --leak-check=full ./buffers'
sed -i -E 's/==[0-9]+==/==4242==/' "$OUT/valgrind_memcheck.txt"
gcc -g -O0 -fsanitize=address -o buffers_asan buffers.c
session asan_report.txt '$ ' 'ASAN_OPTIONS=detect_leaks=0 ./buffers_asan'
sed -i -E 's/==[0-9]+==/==4243==/' "$OUT/asan_report.txt"

# ---- git bisect run -------------------------------------------------------------------------------
B="$W/bisect"
mkdir -p "$B" && cd "$B"
git init -q -b main
for i in 1 2 3 4 5 6 7 8; do
    if [ "$i" -ge 6 ]; then echo "rate = 0.08" >rate.py; else echo "rate = 0.07" >rate.py; fi
    echo "release $i" >VERSION
    git add -A
    GIT_AUTHOR_DATE="2024-04-0${i}T10:00:00Z" GIT_COMMITTER_DATE="2024-04-0${i}T10:00:00Z" \
        git commit -q -m "Release step $i"
done
session git_bisect.txt '$ ' 'git bisect start HEAD HEAD~7' 'git bisect run grep -q "0.07" rate.py'

# ---- git log of an infrastructure repository whose commit bodies quote a terraform plan ---------
R="$W/infra"
mkdir -p "$R" && cd "$R"
git init -q -b main
printf 'resource "aws_s3_bucket" "logs" {\n  bucket = "shop-logs"\n}\n' >main.tf
commit "2024-05-06T09:00:00Z" "Add the log bucket"
printf 'resource "aws_s3_bucket_versioning" "logs" {\n  bucket = aws_s3_bucket.logs.id\n}\n' >>main.tf
commit "2024-05-07T10:30:00Z" "Version the log bucket" "Reviewed the plan before merging:

    Plan: 1 to add, 0 to change, 0 to destroy.

Applied with terraform apply from the release branch."
printf 'variable "region" {\n  default = "eu-west-1"\n}\n' >variables.tf
commit "2024-05-08T14:15:00Z" "Move the region into a variable" "No resource changes; the failed CI run was a stale lock."
printf '# Infra\n\nRun terraform plan, then apply.\n' >README.md
commit "2024-05-09T08:45:00Z" "Document the plan and apply steps"
session git_log_terraform.txt '$ ' 'git log'

# ---- git log of a repository whose commit body quotes a pytest run -------------------------------
R="$W/tiles"
mkdir -p "$R" && cd "$R"
git init -q -b main
printf 'def host_name(env, n):\n    return f"tilesrv-{env}-{n:02d}"\n' >tiles.py
commit "2024-06-03T09:00:00Z" "Name the tile servers"
printf 'def host_name(env, n):\n    return f"tilesrv-{env[:7]}-{n:02d}"\n' >tiles.py
commit "2024-06-04T11:20:00Z" "Cut long environment names in host names" "The nightly run failed on the staging name:

    tests/test_tiles.py::test_host_name FAILED                       [ 25%]
    FAILED tests/test_tiles.py::test_host_name - AssertionError: assert '...
    ===================== 1 failed, 3 passed in 0.91s ======================

It passes again with the name cut to seven letters."
printf '# Tiles\n\nRun pytest before a release.\n' >README.md
commit "2024-06-05T08:45:00Z" "Document the release checks"
session git_log_pytest.txt '$ ' 'git log'

# ---- psql: a type that the database lacks -------------------------------------------------------
PG="$W/pg"
mkdir -p "$PG" && chown postgres "$PG"
su postgres -c "initdb -D $PG/data -A trust -U postgres >/dev/null"
su postgres -c "pg_ctl -D $PG/data -o '-k $PG -p 5498 -c listen_addresses=' -l $PG/log -w start >/dev/null"
su postgres -c "createdb -h $PG -p 5498 accounts"
# terminal_session FILE COMMAND LINE...: FILE holds what a terminal showed while the lines were
# typed into COMMAND, prompts and echoed input included.
terminal_session() {
    local file="$OUT/$1" command=$2
    shift 2
    python3 - "$command" "$@" >"$file" <<'PY'
import os, pty, select, sys, time
command, lines = sys.argv[1], sys.argv[2:]
pid, fd = pty.fork()
if pid == 0:
    os.environ["PAGER"] = ""
    os.execvp("sh", ["sh", "-c", command])
out = b""
def drain(wait):
    global out
    end = time.time() + wait
    while time.time() < end:
        try:
            ready, _, _ = select.select([fd], [], [], 0.1)
            if ready:
                out += os.read(fd, 65536)
        except OSError:
            return
drain(1.5)
for line in lines:
    os.write(fd, line.encode() + b"\n")
    drain(0.6)
try:
    os.waitpid(pid, 0)
except ChildProcessError:
    pass
sys.stdout.write(out.decode().replace("\r\n", "\n"))
PY
}
terminal_session psql_missing_type.txt "su postgres -c 'psql -n -X -h $PG -p 5498 accounts'" \
    "CREATE TABLE users (id serial PRIMARY KEY, email citext UNIQUE NOT NULL);" \
    "CREATE EXTENSION IF NOT EXISTS citext;" \
    "SELECT 'a@b.example'::citext = 'A@B.example'::citext AS same;" \
    "SELECT '12 apples'::money;" \
    "CREATE TABLE plans (id int, tier plan_tier);" \
    "\\q"
su postgres -c "pg_ctl -D $PG/data -w stop >/dev/null"

# ---- The Python REPL ------------------------------------------------------------------------------
cd "$W"
terminal_session python_repl.txt "/usr/bin/python3 -i" \
    "[1, 2] + [3]" \
    "import json" \
    "json.loads('{\"plan\": \"pro\"}')" \
    "json.loads('{plan: pro}')" \
    "{'type': 'citext'}['type']" \
    "exit()"

# ---- grep -rn over a small repository holding a .proto file ------------------------------------
R="$W/orders"
mkdir -p "$R/api" "$R/gen" "$R/server" && cd "$R"
cat >api/order.proto <<'PROTO'
syntax = "proto3";
package shop;

message Order {
  int64 id = 1;
  repeated string items = 2;
}

service Orders {
  rpc GetOrder(OrderRequest) returns (Order);
}
PROTO
cat >server/orders.py <<'PY'
from gen import order_pb2


def get_order(request):
    raise LookupError(f"Order {request.id} not found")
PY
cat >gen/doc.go <<'GO'
// Package gen holds the code that protoc writes from api/order.proto.
package gen

import "errors"

// ErrNoOrder is returned when the Order is missing.
var ErrNoOrder = errors.New("order not found")
GO
printf 'gen: api/order.proto\n\tprotoc -I api --go_out=gen api/order.proto\n' >Makefile
session grep_rn_proto.txt '$ ' 'grep -rn -e Order -e protoc .'

# ---- make running a seeding script, protoc and bazel, neither compiler installed ----------------
# The script prints "Loading:", "Analyzing:" and "Generated ..." lines of its own; make echoes the
# protoc and bazel commands before it fails to find them.
R="$W/seed"
mkdir -p "$R" && cd "$R"
cat >seed.sh <<'SH'
#!/bin/sh
echo "Loading: config from config/seed.yml"
echo "Loading: 3 tables"
echo "Analyzing: orders.csv (1,204 rows)"
echo "Analyzing: refunds.csv (87 rows)"
echo "Generated fixtures/orders.json"
echo "Generated fixtures/refunds.json"
echo "ERROR: refunds.csv row 12: amount is not a number" >&2
SH
chmod +x seed.sh
printf 'all: seed gen build\nseed:\n\t./seed.sh\ngen:\n\tprotoc -I proto --python_out=gen proto/orders.proto\nbuild:\n\tbazel build //orders:receipt\n' >Makefile
session make_seed_gen.txt '$ ' 'make -k'
