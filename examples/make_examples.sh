#!/usr/bin/env bash
# Makes the sample inputs of `make demo` from real tools: gcc/g++ 12 and make 4.3, pytest,
# OpenJDK 17, git, nginx 1.22 with curl, Python's logging, cargo and rustc.
# Small projects are written under /tmp/brevora-demo (a fixed place, so that the paths in the
# samples stay the same when they are made again); what the tools print is saved here.
# Debian packages: gcc g++ make python3-pytest openjdk-17-jdk-headless git nginx-light curl
# (cargo and rustc from Debian's cargo package or a rustup install).
# The runner's frame of ci_github_actions.log (time stamps, "##[group]", "##[error]") is written
# by this script after GitHub Actions' log format; what the steps print is real cargo output.
# Run it from anywhere: bash examples/make_examples.sh
set -u
out="$(cd "$(dirname "$0")" && pwd)"
work=/tmp/brevora-demo
export LC_ALL=C.UTF-8
export NO_COLOR=1 CARGO_TERM_COLOR=never
rm -rf "$work"
mkdir -p "$work"

# A transcript line per command, as a terminal shows it, then what the command prints.
run() {
    echo "\$ $1"
    eval "$1" 2>&1
}

# ---- C/C++ build with make ---------------------------------------------------------------------
mkdir -p "$work/inventory/src" "$work/inventory/include"
cd "$work/inventory"
cat > include/stock.h <<'SRC'
#pragma once
#include <stddef.h>
struct item { const char *sku; int count; double price; };
int stock_load(const char *path, struct item *items, size_t capacity);
double stock_value(const struct item *items, size_t n);
SRC
cat > src/stock.c <<'SRC'
#include <stdio.h>
#include <string.h>
#include "stock.h"

int stock_load(const char *path, struct item *items, size_t capacity) {
    FILE *f = fopen(path, "r");
    char line[256];
    int loaded = 0, skipped;
    if (!f) return -1;
    while (fgets(line, sizeof line, f) && loaded < capacity) {
        items[loaded].sku = strdup(strtok(line, ","));
        items[loaded].count = atoi(strtok(NULL, ","));
        loaded++;
    }
    fclose(f);
    return loaded;
}

double stock_value(const struct item *items, size_t n) {
    double total;
    for (int i = 0; i < n; i++) total += items[i].count * items[i].price;
    printf("total %d\n", total);
    return total;
}
SRC
cat > src/report.cpp <<'SRC'
#include <map>
#include <string>
#include <vector>
extern "C" {
#include "stock.h"
}

std::map<std::string, int> by_prefix(const std::vector<item> &items) {
    std::map<std::string, int> out;
    for (const auto &it : items) out[std::string(it.sku, 3)] += it.count;
    return out;
}

std::string render(const std::map<std::string, int> &groups) {
    std::string text;
    for (auto &[prefix, count] : groups) text += prefix + ": " + count + "\n";
    return text;
}

int main() {
    std::vector<item> items(64);
    int n = stock_load("stock.csv", items.data(), items.size());
    items.resize(n);
    std::string report = render(by_prefix(items));
    return report.empty() ? 1 : undefined_flush(report);
}
SRC
cat > src/main.c <<'SRC'
#include <stdio.h>
#include "stock.h"
#include "config.h"

int main(void) { return 0; }
SRC
cat > Makefile <<'SRC'
CC = gcc
CXX = g++
CFLAGS = -Wall -Wextra -O2 -Iinclude
CXXFLAGS = -Wall -Wextra -O2 -std=c++17 -Iinclude

all: report inventory

report: src/stock.o src/report.o
	$(CXX) -o $@ $^

inventory: src/stock.o src/main.o
	$(CC) -o $@ $^

src/%.o: src/%.c
	$(CC) $(CFLAGS) -c $< -o $@

src/%.o: src/%.cpp
	$(CXX) $(CXXFLAGS) -c $< -o $@
SRC
{ echo "\$ make -k"; make -k 2>&1; } | sed "s#$work/#/home/dev/#g" > "$out/gcc_build.log"

# ---- pytest run --------------------------------------------------------------------------------
mkdir -p "$work/orders/tests"
cd "$work/orders"
cat > orders.py <<'SRC'
import json


class OutOfStock(Exception):
    pass


def parse_order(text):
    data = json.loads(text)
    return {"sku": data["sku"], "quantity": int(data["quantity"])}


def reserve(stock, sku, quantity):
    if stock.get(sku, 0) < quantity:
        raise OutOfStock(f"{sku}: {quantity} requested, {stock.get(sku, 0)} left")
    stock[sku] -= quantity
    return stock[sku]


def total(prices, order):
    return round(prices[order["sku"]] * order["quantity"], 2)
SRC
cat > tests/test_orders.py <<'SRC'
import pytest

from orders import OutOfStock, parse_order, reserve, total


@pytest.fixture
def stock():
    return {"A-100": 5, "B-200": 0}


@pytest.fixture
def prices():
    return load_prices("prices.csv")


def test_parse_order():
    assert parse_order('{"sku": "A-100", "quantity": "2"}') == {"sku": "A-100", "quantity": 2}


def test_parse_order_without_quantity():
    assert parse_order('{"sku": "A-100"}')["quantity"] == 1


@pytest.mark.parametrize("quantity,left", [(1, 4), (5, 0), (2, 2)])
def test_reserve(stock, quantity, left):
    assert reserve(stock, "A-100", quantity) == left


def test_reserve_out_of_stock(stock):
    with pytest.raises(OutOfStock):
        reserve(stock, "B-200", 1)


def test_total(prices):
    assert total(prices, {"sku": "A-100", "quantity": 3}) == 29.97


@pytest.mark.skip(reason="currency service not mocked yet")
def test_total_in_euro():
    pass
SRC
{ echo "\$ python3 -m pytest"; PYTHONPATH=. python3 -m pytest -p no:cacheprovider 2>&1; } \
    | sed "s#$work/#/home/dev/#g" > "$out/pytest_run.log"

# ---- Java stack trace --------------------------------------------------------------------------
mkdir -p "$work/billing/src/com/example/billing"
cd "$work/billing"
cat > src/com/example/billing/InvoiceService.java <<'SRC'
package com.example.billing;

import java.util.List;
import java.util.Map;

public class InvoiceService {
    static class InvoiceException extends RuntimeException {
        InvoiceException(String message, Throwable cause) { super(message, cause); }
    }

    private final Map<String, String> rates = Map.of("EUR", "1.08", "GBP", "1,27");

    double rate(String currency) {
        return Double.parseDouble(rates.get(currency));
    }

    double convert(double amount, String currency) {
        return amount * rate(currency);
    }

    double invoiceTotal(String id, List<Double> lines, String currency) {
        try {
            return lines.stream().mapToDouble(amount -> convert(amount, currency)).sum();
        } catch (NumberFormatException e) {
            throw new InvoiceException("cannot total invoice " + id + " in " + currency, e);
        }
    }

    public static void main(String[] args) {
        InvoiceService service = new InvoiceService();
        System.out.println("invoice INV-1001: " + service.invoiceTotal("INV-1001", List.of(10.0, 5.5), "EUR"));
        System.out.println("invoice INV-1002: " + service.invoiceTotal("INV-1002", List.of(99.0), "GBP"));
    }
}
SRC
javac -d classes src/com/example/billing/InvoiceService.java
{ echo "\$ java -cp classes com.example.billing.InvoiceService"; java -cp classes com.example.billing.InvoiceService 2>&1; } \
    > "$out/java_stack_trace.log"

# ---- git transcript ----------------------------------------------------------------------------
mkdir -p "$work/notes-app"
cd "$work/notes-app"
export GIT_AUTHOR_NAME="Dana Developer" GIT_AUTHOR_EMAIL="dana@example.com"
export GIT_COMMITTER_NAME="Dana Developer" GIT_COMMITTER_EMAIL="dana@example.com"
export GIT_AUTHOR_DATE="2024-05-01T09:00:00+02:00" GIT_COMMITTER_DATE="2024-05-01T09:00:00+02:00"
export GIT_CONFIG_GLOBAL=/dev/null GIT_CONFIG_NOSYSTEM=1
{
    run 'git init -q -b main .'
    printf 'def add(notes, text):\n    notes.append(text)\n    return len(notes)\n' > notes.py
    printf '# notes-app\n\nKeeps short notes.\n' > README.md
    run 'git add notes.py README.md'
    run 'git commit -m "Add notes module"'
    run 'git switch -c feature/search'
    printf 'def add(notes, text):\n    notes.append(text.strip())\n    return len(notes)\n\n\ndef search(notes, word):\n    return [n for n in notes if word in n]\n' > notes.py
    run 'git commit -am "Search notes by word"'
    run 'git switch main'
    printf 'def add(notes, text):\n    if not text:\n        raise ValueError("empty note")\n    notes.append(text)\n    return len(notes)\n' > notes.py
    run 'git commit -am "Reject empty notes"'
    run 'git merge feature/search'
    run 'git status'
    run 'git diff'
    printf 'def add(notes, text):\n    if not text:\n        raise ValueError("empty note")\n    notes.append(text.strip())\n    return len(notes)\n\n\ndef search(notes, word):\n    return [n for n in notes if word in n]\n' > notes.py
    run 'git add notes.py'
    run 'git commit --no-edit'
    run 'git log --oneline --graph'
    run 'git push origin main'
} > "$out/git_transcript.txt"
unset GIT_AUTHOR_DATE GIT_COMMITTER_DATE

# ---- nginx access log --------------------------------------------------------------------------
mkdir -p "$work/nginx/html/static" "$work/nginx/logs" "$work/nginx/tmp"
cd "$work/nginx"
printf '<h1>shop</h1>\n' > html/index.html
printf 'body { color: #333; }\n' > html/static/app.css
printf 'console.log("shop");\n' > html/static/app.js
port=18473
cat > nginx.conf <<CONF
worker_processes 1;
pid $work/nginx/nginx.pid;
error_log $work/nginx/logs/error.log;
events { worker_connections 64; }
http {
    access_log $work/nginx/logs/access.log combined;
    client_body_temp_path $work/nginx/tmp/body;
    proxy_temp_path $work/nginx/tmp/proxy;
    fastcgi_temp_path $work/nginx/tmp/fastcgi;
    uwsgi_temp_path $work/nginx/tmp/uwsgi;
    scgi_temp_path $work/nginx/tmp/scgi;
    server {
        listen 127.0.0.1:$port;
        root $work/nginx/html;
        location /api/health { return 200 "ok\n"; }
        location /api/orders { return 500; }
        location /api/cart { return 502; }
        location /admin { return 403; }
    }
}
CONF
chmod -R a+rX "$work"
nginx -c "$work/nginx/nginx.conf" -p "$work/nginx"
sleep 0.5
base="http://127.0.0.1:$port"
agents=("Mozilla/5.0 (X11; Linux x86_64; rv:125.0) Gecko/20100101 Firefox/125.0"
        "Mozilla/5.0 (Macintosh; Intel Mac OS X 14_4) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/17.4 Safari/605.1.15"
        "curl/7.88.1" "python-requests/2.31.0")
paths=(/ /static/app.css /static/app.js /api/health /api/orders /favicon.ico /api/health /
       /products/42 /api/cart /static/app.css /admin /wp-login.php /api/orders /.env /api/health)
i=0
for round in 1 2 3; do
    for path in "${paths[@]}"; do
        agent=${agents[$((i % ${#agents[@]}))]}
        curl -s -o /dev/null --max-time 5 -A "$agent" -e "$base/" "$base$path"
        i=$((i + 1))
    done
done
curl -s -o /dev/null --max-time 5 -X POST -d 'sku=A-100' "$base/api/orders"
kill "$(cat "$work/nginx/nginx.pid")"
sleep 0.5
cp logs/access.log "$out/nginx_access.log"

# ---- JSON-lines application log ----------------------------------------------------------------
mkdir -p "$work/checkout"
cd "$work/checkout"
cat > checkout.py <<'SRC'
"""A small checkout worker that logs one JSON object per line, as services do for log shippers."""
import json
import logging
import sys
from datetime import datetime, timedelta, timezone

START = datetime(2024, 5, 1, 10, 0, 0, tzinfo=timezone.utc)
STEP = iter(range(10_000))


class JsonFormatter(logging.Formatter):
    def format(self, record):
        entry = {
            "timestamp": (START + timedelta(milliseconds=137 * next(STEP))).isoformat(timespec="milliseconds"),
            "level": record.levelname.lower(),
            "logger": record.name,
            "message": record.getMessage(),
        }
        entry.update(getattr(record, "fields", {}))
        if record.exc_info:
            entry["exception"] = self.formatException(record.exc_info)
        return json.dumps(entry)


handler = logging.StreamHandler(sys.stdout)
handler.setFormatter(JsonFormatter())
log = logging.getLogger("checkout")
log.addHandler(handler)
log.setLevel(logging.INFO)

CARDS = {"4242": "ok", "4000": "card_declined", "4111": "ok"}


def charge(order_id, card, amount):
    outcome = CARDS[card]
    if outcome != "ok":
        log.error("payment failed", extra={"fields": {"order_id": order_id, "amount": amount, "error": outcome}})
        return False
    log.info("payment captured", extra={"fields": {"order_id": order_id, "amount": amount}})
    return True


log.info("worker started", extra={"fields": {"queue": "orders", "concurrency": 4}})
orders = [(1001, "4242", 19.99), (1002, "4111", 5.00), (1003, "4000", 120.00), (1004, "4242", 42.50),
          (1005, "9999", 7.25), (1006, "4111", 64.00), (1007, "4242", 12.00)]
for order_id, card, amount in orders:
    log.info("order received", extra={"fields": {"order_id": order_id, "items": order_id % 4 + 1}})
    try:
        if charge(order_id, card, amount):
            log.info("order shipped", extra={"fields": {"order_id": order_id, "carrier": "dhl"}})
    except KeyError:
        log.exception("unexpected exception while charging", extra={"fields": {"order_id": order_id}})
log.warning("queue lag high", extra={"fields": {"queue": "orders", "lag_seconds": 31}})
log.info("worker stopped", extra={"fields": {"processed": len(orders), "failed": 2}})
SRC
python3 checkout.py | sed "s#$work/#/home/dev/#g" > "$out/app_jsonl.log"

# ---- cargo: a CI run, and a build saved with CR LF line ends ------------------------------------
mkdir -p "$work/ledger/src"
cd "$work/ledger"
cat > Cargo.toml <<'SRC'
[package]
name = "ledger"
version = "0.1.0"
edition = "2021"

[dependencies]
SRC
cat > src/lib.rs <<'SRC'
pub fn balance(entries: &[i64]) -> i64 {
    entries.iter().sum()
}

pub fn parse_entry(text: &str) -> i64 {
    text.trim().parse().expect("entry is not a number")
}

#[cfg(test)]
mod tests {
    use super::*;

    #[test]
    fn sums_entries() {
        assert_eq!(balance(&[10, -4, 6]), 12);
    }

    #[test]
    fn parses_entries() {
        assert_eq!(parse_entry(" 42 "), 42);
    }

    #[test]
    fn parses_negative_entries() {
        assert_eq!(parse_entry("-7"), -7);
    }

    #[test]
    fn parses_amounts_with_cents() {
        assert_eq!(parse_entry("12.50"), 1250);
    }

    #[test]
    fn empty_ledger_is_zero() {
        assert_eq!(balance(&[]), 1);
    }
}
SRC
RUST_BACKTRACE=1 cargo test --offline > "$work/cargo_test.out" 2>&1
sed -i "s#$work/#/home/runner/work/ledger/#g" "$work/cargo_test.out"

# GitHub Actions' log: a stamp with seven fraction digits before every line, groups per step.
stamp_lines() {
    awk -v start="$1" '{ t = start + NR * 0.0913; printf "2024-05-01T10:%02d:%010.7fZ %s\n", int(t / 60), t % 60, $0 }'
}
{
    printf '%s\n' "##[group]Run actions/checkout@v4" "with:" "  repository: dana/ledger" "  fetch-depth: 1" "##[endgroup]" \
        "Syncing repository: dana/ledger" "HEAD is now at 5c1e2a9 Parse amounts with cents" \
        "##[group]Run cargo build --locked" "cargo build --locked" "shell: /usr/bin/bash -e {0}" \
        "##[endgroup]" \
        "   Compiling ledger v0.1.0 (/home/runner/work/ledger/ledger)" \
        "    Finished \`dev\` profile [unoptimized + debuginfo] target(s) in 1.84s" \
        "##[group]Run cargo test --locked" "cargo test --locked" "shell: /usr/bin/bash -e {0}" "env:" "  RUST_BACKTRACE: 1" "##[endgroup]"
    cat "$work/cargo_test.out"
    printf '%s\n' "##[error]Process completed with exit code 101." \
        "Post job cleanup." "[command]/usr/bin/git version" "git version 2.43.0" \
        "Cleaning up orphan processes"
} | stamp_lines 3 > "$out/ci_github_actions.log"

# A build with errors saved with CR LF line ends, as Windows tools write them.
cat > src/main.rs <<'SRC'
use ledger::balance;
use std::collections::HashMap;

fn totals(entries: &[(String, i64)]) -> HashMap<String, i64> {
    let mut out = HashMap::new();
    for (account, amount) in entries {
        *out.entry(account).or_insert(0) += amount;
    }
    out
}

fn main() {
    let entries = vec![("cash".to_string(), 10), ("bank".to_string(), -4)];
    let sums = totals(&entries);
    let amounts: Vec<i64> = entries.iter().map(|(_, a)| a).collect();
    println!("{} {:?}", balance(&amounts), sums);
    let unused = 3;
    report(sums);
}
SRC
{ echo "> cargo build"; cargo build --offline 2>&1; } | sed -e "s#$work/#/home/dev/#g" -e 's/$/\r/' > "$out/cargo_build_crlf.log"

rm -rf "$work"
ls -l "$out"
