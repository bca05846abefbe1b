#!/usr/bin/env bash
# Makes the fixtures of this folder: real output of many different tools, as a user would paste
# it, most of it behind a shell prompt. See README.md beside this script for the packages it
# needs and what each file holds. Run as root (the PostgreSQL session runs as user postgres).
set -euo pipefail

export LC_ALL=C.UTF-8 LANG=C.UTF-8 LANGUAGE= TZ=UTC
export COLUMNS=100 NO_COLOR=1 TERM=dumb
# Debian's node modules (eslint's own among them) for a node that does not look there itself.
export NODE_PATH=/usr/share/nodejs:/usr/lib/nodejs
OUT=$(cd "$(dirname "$0")" && pwd)
W=/tmp/brevora-routing-fixtures
# The Rust tool chain stays where it was installed when HOME moves below.
export RUSTUP_HOME=${RUSTUP_HOME:-$HOME/.rustup} CARGO_HOME=${CARGO_HOME:-$HOME/.cargo}
rm -rf "$W"
mkdir -p "$W/home"
export HOME="$W/home"
export GIT_AUTHOR_NAME="Dev Example" GIT_AUTHOR_EMAIL=dev@example.com
export GIT_COMMITTER_NAME="Dev Example" GIT_COMMITTER_EMAIL=dev@example.com
unset RUST_BACKTRACE
export HGUSER="Dev Example <dev@example.com>" HGPLAIN=1

# session FILE PROMPT 'COMMAND'...: FILE holds, for each command, the prompt and the command as
# typed, then everything it printed on stdout and stderr; the commands run in the current
# directory, with no input, and a failing command is recorded too.
session() {
    local file="$OUT/$1" prompt=$2
    shift 2
    : >"$file"
    for command in "$@"; do
        { printf '%s%s\n' "$prompt" "$command"; (eval "$command") </dev/null 2>&1 || true; } >>"$file"
    done
}

# plain FILE 'COMMAND': FILE holds what the command printed, without a command line.
plain() { (eval "$2") </dev/null >"$OUT/$1" 2>&1 || true; }

# ---- A small Python project: pylint, flake8, pytest, cProfile, a traceback ---------------------
P="$W/inventory"
mkdir -p "$P/inventory" "$P/tests"
cat >"$P/inventory/__init__.py" <<'PY'
PY
cat >"$P/inventory/store.py" <<'PY'
import os, sys
import json
from collections import defaultdict


class Store:
    def __init__(self, name, items=[]):
        self.name = name
        self.items = items
        self.index = defaultdict(list)

    def add(self, sku, qty, price):
        if qty < 0: raise ValueError("negative quantity for %s" % sku)
        self.items.append({"sku": sku, "qty": qty, "price": price})
        self.index[sku].append(len(self.items) - 1)

    def total(self):
        total = 0
        for item in self.items:
            total = total + item["qty"] * item["price"]
        return total

    def find(self, sku):
        l = self.index.get(sku)
        if l == None:
            return None
        return [self.items[i] for i in l]

    def export(self, path):
        f = open(path, "w")
        json.dump(self.items, f)

    def restock(self, sku, qty):
        for item in self.find(sku):
            item["qty"] += qty
        unused = 42


def load(path):
    with open(path) as f:
        data = json.load(f)
    store = Store(os.path.basename(path))
    for row in data:
        store.add(row["sku"], row["qty"], row["price"])
    return store
PY
cat >"$P/inventory/report.py" <<'PY'
from inventory.store import Store


def summary(store: Store) -> str:
    lines = []
    for sku in sorted(store.index):
        rows = store.find(sku)
        qty = sum(r["qty"] for r in rows)
        lines.append(f"{sku:<10}{qty:>6}")
    lines.append("total value: %.2f" % store.total())
    return "\n".join(lines)


def slow_fib(n):
    return n if n < 2 else slow_fib(n - 1) + slow_fib(n - 2)


def busy():
    store = Store("bench", [])
    for i in range(3000):
        store.add("SKU%04d" % (i % 250), i % 7 + 1, 1.5 + i % 11)
    for _ in range(40):
        summary(store)
    return slow_fib(20)


if __name__ == "__main__":
    busy()
PY
cat >"$P/tests/test_store.py" <<'PY'
import pytest

from inventory.store import Store, load


@pytest.fixture
def store():
    s = Store("main", [])
    s.add("A100", 3, 2.5)
    s.add("B200", 1, 10.0)
    return s


def test_total(store):
    assert store.total() == 17.5


def test_find_missing(store):
    assert store.find("Z999") is None


def test_negative_quantity(store):
    with pytest.raises(ValueError):
        store.add("C300", -1, 1.0)


def test_restock(store):
    store.restock("A100", 2)
    assert store.find("A100")[0]["qty"] == 6


def test_restock_unknown(store):
    store.restock("Q000", 1)


def test_default_items_shared():
    a = Store("a")
    b = Store("b")
    a.add("X1", 1, 1.0)
    assert b.items == []


@pytest.mark.parametrize("qty,price,expected", [(1, 1.0, 1.0), (2, 2.5, 5.0), (3, 0.1, 0.3)])
def test_line_value(qty, price, expected):
    s = Store("p", [])
    s.add("P1", qty, price)
    assert s.total() == expected


def test_load(tmp_path):
    path = tmp_path / "stock.json"
    path.write_text('[{"sku": "A", "qty": 1, "price": 2.0}, {"sku": "B", "qty": 2}]')
    store = load(str(path))
    assert store.total() == 2.0
PY
cd "$P"
session pylint.txt '$ ' 'pylint inventory'
session flake8.txt '$ ' 'flake8 inventory tests'
session pytest_failures.txt '$ ' 'python3 -m pytest -q tests'
python3 -m pytest -q tests --junitxml="$W/junit.xml" -p no:cacheprovider >/dev/null 2>&1 || true
sed -E 's/timestamp="[^"]*"/timestamp="2024-05-01T10:00:00.000000"/; s/hostname="[^"]*"/hostname="build"/' "$W/junit.xml" >"$OUT/junit.xml"
session cprofile.txt '$ ' 'python3 -m cProfile -s cumulative -m inventory.report | head -60'
cat >"$P/crash.py" <<'PY'
import json
from inventory.store import load

config = json.loads('{"stock": "stock.json"}')
store = load(config["stock_file"])
PY
session python_traceback.txt '$ ' 'python3 crash.py'
# SARIF written by a short script from pylint's JSON report.
pylint --output-format=json inventory >"$W/pylint.json" 2>/dev/null || true
python3 - "$W/pylint.json" >"$OUT/pylint.sarif" <<'PY'
import json, sys
messages = json.load(open(sys.argv[1]))
rules, results = {}, []
for m in messages:
    rules.setdefault(m["message-id"], {"id": m["message-id"], "name": m["symbol"],
                                       "shortDescription": {"text": m["symbol"].replace("-", " ")}})
    level = {"error": "error", "fatal": "error", "warning": "warning"}.get(m["type"], "note")
    results.append({"ruleId": m["message-id"], "level": level, "message": {"text": m["message"]},
                    "locations": [{"physicalLocation": {"artifactLocation": {"uri": m["path"]},
                                   "region": {"startLine": m["line"], "startColumn": m["column"] + 1}}}]})
doc = {"version": "2.1.0", "$schema": "https://json.schemastore.org/sarif-2.1.0.json",
       "runs": [{"tool": {"driver": {"name": "pylint", "rules": list(rules.values())}}, "results": results}]}
json.dump(doc, sys.stdout, indent=2)
print()
PY

# ---- A JSON-lines application log (Python logging with a JSON formatter) -----------------------
cat >"$W/app.py" <<'PY'
import json, logging, random, sys, time

class JsonFormatter(logging.Formatter):
    def format(self, record):
        entry = {"ts": "2024-05-01T10:%02d:%06.3fZ" % (record.seq // 60, record.seq % 60 + 0.125),
                 "level": record.levelname.lower(), "logger": record.name, "msg": record.getMessage()}
        entry.update(getattr(record, "fields", {}))
        return json.dumps(entry)

handler = logging.StreamHandler(sys.stdout)
handler.setFormatter(JsonFormatter())
random.seed(7)
seq = 0
def log(logger, level, msg, **fields):
    global seq
    seq += 1
    logging.getLogger(logger).log(level, msg, extra={"seq": seq, "fields": fields})

root = logging.getLogger()
root.addHandler(handler)
root.setLevel(logging.DEBUG)
log("app", logging.INFO, "starting order service", version="2.4.1", port=8080)
log("db", logging.INFO, "connected to database", host="db.internal", pool=10)
for i in range(48):
    order = 8800 + i
    log("http", logging.INFO, "request handled", method="POST", path="/api/orders", status=201,
        duration_ms=random.randint(8, 90), order_id=order)
    if i % 9 == 4:
        log("orders", logging.WARNING, "payment retry", order_id=order, attempt=2)
    if i % 13 == 7:
        log("orders", logging.ERROR, "delete of order %d failed" % order, order_id=order, error="lock timeout",
            duration_ms=250)
log("app", logging.INFO, "shutting down", uptime_s=3600)
PY
plain app_log.jsonl 'python3 "$W/app.py"'

# A worker's log in the other common layout: "message", a trace id and a span id on every line.
python3 - >"$OUT/worker_log.jsonl" <<'PY'
import hashlib, json
events = [("info", "worker started", {"queue": "invoices", "concurrency": 4})]
for i in range(30):
    events.append(("info", "invoice rendered", {"invoice": 5100 + i, "pages": 1 + i % 3}))
    if i % 7 == 3:
        events.append(("warn", "template cache miss", {"template": "invoice-v2"}))
    if i % 11 == 5:
        events.append(("error", "upload to archive failed", {"invoice": 5100 + i, "error": "connection reset"}))
events.append(("info", "worker stopped", {"processed": 30}))
for n, (level, message, fields) in enumerate(events):
    digest = hashlib.sha256(str(n // 3).encode()).hexdigest()
    entry = {"time": "2024-05-02T08:%02d:%02d.%03dZ" % (n // 60, n % 60, (n * 37) % 1000), "level": level,
             "message": message, "service": "invoice-worker", "trace_id": digest[:32], "span_id": digest[32:48]}
    entry.update(fields)
    print(json.dumps(entry, separators=(",", ":")))
PY

# The same layout keyed "timestamp", as many logging libraries write it: a payment service's log.
python3 - >"$OUT/billing_log.jsonl" <<'PY'
import hashlib, json
events = [("info", "billing service started", {"port": 8443, "region": "eu-west-1"})]
for i in range(30):
    events.append(("info", "charge captured", {"charge": 7300 + i, "amount_cents": 1250 + 75 * (i % 9), "currency": "EUR"}))
    if i % 8 == 2:
        events.append(("warn", "card issuer slow", {"issuer": "acme-bank", "latency_ms": 1800 + 10 * i}))
    if i % 10 == 6:
        events.append(("error", "refund rejected", {"charge": 7300 + i, "error": "insufficient_funds"}))
events.append(("info", "billing service stopped", {"captured": 30}))
for n, (level, message, fields) in enumerate(events):
    digest = hashlib.sha256(("billing%d" % (n // 3)).encode()).hexdigest()
    entry = {"timestamp": "2024-05-03T14:%02d:%02d.%03dZ" % (n // 60, n % 60, (n * 53) % 1000), "level": level,
             "message": message, "service": "billing", "trace_id": digest[:32], "span_id": digest[32:48]}
    entry.update(fields)
    print(json.dumps(entry, separators=(",", ":")))
PY

# ---- Git, Subversion, Mercurial and CVS sessions -----------------------------------------------
G="$W/shop"
mkdir -p "$G" && cd "$G"
git init -q -b main
export GIT_AUTHOR_DATE="2024-04-01T09:00:00Z" GIT_COMMITTER_DATE="2024-04-01T09:00:00Z"
cp -r "$P/inventory" "$P/tests" .
git add -A && git commit -q -m "Import the inventory package and its tests"
msgs=("Store.find returns None for unknown SKUs" "Report: align the quantity column"
      "Add restock and its test" "Load stock files with missing prices" "Export writes through a context manager"
      "Report totals with two decimals" "Tests for shared default items" "Index SKUs on add"
      "Benchmark entry point for the report" "Document the stock file format" "Reject negative quantities early"
      "Summary sorts SKUs" "Drop the unused json import from report")
for i in "${!msgs[@]}"; do
    d=$(printf '2024-04-%02dT%02d:15:00Z' $((i + 2)) $((9 + i % 8)))
    export GIT_AUTHOR_DATE=$d GIT_COMMITTER_DATE=$d
    printf '# change %d: %s\n' "$i" "${msgs[$i]}" >>inventory/store.py
    [ $((i % 3)) = 0 ] && printf '# note %d\n' "$i" >>tests/test_store.py
    [ $((i % 4)) = 1 ] && printf 'stock format v%d\n' "$i" >>STOCK.md && git add STOCK.md
    git commit -q -am "${msgs[$i]}"
done
session git_log_stat.txt '$ ' 'git log --stat'
session git_log_oneline.txt 'dev@build:~/shop$ ' 'git log --oneline --decorate -n 12'
printf 'def helper():\n    return 1\n' >inventory/helpers.py
printf '\n# trailing note\n' >>inventory/report.py
git rm -q --cached STOCK.md
session git_status.txt '$ ' 'git status'
session git_show.txt '$ ' 'git show --stat -p HEAD~3'
session git_blame.txt '$ ' 'git blame inventory/report.py'
git checkout -q -- . 2>/dev/null || true

S="$W/svn"
mkdir -p "$S" && cd "$S"
svnadmin create repo
svn checkout -q "file://$S/repo" wc
cd wc
mkdir -p trunk/src trunk/docs
cp "$P/inventory/store.py" trunk/src/ && cp "$P/inventory/report.py" trunk/src/
printf 'Stock service\n' >trunk/docs/README.txt
svn add -q trunk && svn commit -q --username dev -m "Initial import of the stock service"
for i in $(seq 1 12); do
    printf '# revision note %d\n' "$i" >>trunk/src/store.py
    [ $((i % 3)) = 0 ] && printf 'line %d\n' "$i" >>trunk/docs/README.txt
    svn commit -q --username dev -m "Stock service change $i: adjust totals and notes"
done
svn update -q
session svn_log_verbose.txt '$ ' 'svn log -v -l 10'
session svn_log_l1.txt '$ ' 'svn log -l 1'
printf '# local edit\n' >>trunk/src/report.py
printf 'scratch\n' >trunk/notes.tmp
svn rm -q trunk/docs/README.txt
session svn_status.txt '$ ' 'svn status'
session svn_diff.txt '$ ' 'svn diff trunk/src'
svn revert -q -R . && rm -f trunk/notes.tmp

H="$W/hg"
mkdir -p "$H" && cd "$H"
hg init -q
cp "$P/inventory/store.py" "$P/inventory/report.py" .
hg add -q && hg commit -q -m "Import store and report" -d "2024-03-01 09:00 +0000"
for i in $(seq 1 12); do
    printf '# hg change %d\n' "$i" >>store.py
    [ $((i % 4)) = 0 ] && printf '# report %d\n' "$i" >>report.py
    hg commit -q -m "Store: change $i to the totals" -d "2024-03-$(printf %02d $((i + 1))) 10:30 +0000"
done
session hg_log_verbose.txt '$ ' 'hg log -v'
printf '# pending\n' >>report.py
printf 'x\n' >draft.txt
session hg_status.txt '% ' 'hg status'

C="$W/cvs"
mkdir -p "$C/import" && cd "$C"
export CVSROOT="$C/root"
cvs -Q init
cp "$P/inventory/store.py" "$P/inventory/report.py" import/
(cd import && cvs -Q import -m "Initial import" stock vendor start)
cvs -Q checkout -d wc1 stock
cvs -Q checkout -d wc2 stock
(cd wc1 && printf '# from wc1\n' >>store.py && cvs -Q commit -m "Store note" && printf 'new\n' >extra.py \
    && cvs -Q add extra.py && cvs -Q commit -m "Add extra")
cd wc2 && printf '# local\n' >>report.py
session cvs_update.txt '$ ' 'cvs -z 3 update -d'

# ---- Listings: ls, du, find, grep, dpkg, a CSV file, pip --------------------------------------
cd "$W"
PL=/usr/lib/python3/dist-packages/pylint
session ls_la.txt '$ ' "ls -la --time-style=long-iso $PL/checkers"
session ls_la_small.txt 'dev@build:~$ ' "ls -la --time-style=long-iso $PL/config"
session du_h.txt '$ ' "du -h $PL /usr/lib/python3/dist-packages/astroid"
session find_name.txt '$ ' "find /usr/lib/python3/dist-packages/astroid -name '*.py' | sort"
session grep_rn.txt '$ ' "grep -rn 'def visit_call' $PL/checkers | sort"
session dpkg_l.txt '$ ' "dpkg -l 'python3-*'"
{ echo "package,version,architecture,installed_size_kb"; dpkg-query -W -f='${Package},${Version},${Architecture},${Installed-Size}\n' | sort | awk 'NR <= 400'; } >"$OUT/packages.csv"
session pip_list.txt '$ ' 'python3 -m pip list --disable-pip-version-check 2>/dev/null | head -70'
session tar_tv.txt '$ ' "tar -tvf <(tar -C /usr/lib/python3/dist-packages -cf - --owner=0 --group=0 --mtime=2024-01-01 --sort=name isort) | head -60"

# ---- JavaScript, TypeScript, Java, C, Rust -----------------------------------------------------
J="$W/webapp"
mkdir -p "$J/src" && cd "$J"
cat >src/cart.js <<'JS'
const TAX = 0.2
import { format } from "./util.js"

function total(items) {
  let sum = 0;
  for (var i = 0; i < items.length; i++) {
    sum += items[i].price * items[i].qty
  }
  return sum * (1 + TAX);
}

export function render(items) {
  const unused = 3;
  if (items.length == 0) { return "empty" }
  return format(total(items));
}
JS
cat >src/util.js <<'JS'
export function format(value) {
  return "$" + value.toFixed(2)
}
export function parse(text) {
  let value = parseFloat(text)
  if (value == NaN) return 0;
  return value
}
JS
cat >src/api.js <<'JS'
const express = require("express");
const app = express()
app.get("/orders", function (req, res) {
  var limit = req.query.limit
  debugger;
  res.json({ limit: limit })
})
JS
session eslint.txt '$ ' 'eslint --no-eslintrc --parser-options=ecmaVersion:2018 --parser-options=sourceType:module --env browser,node --rule "{semi: error, eqeqeq: error, no-unused-vars: error, no-var: error, no-debugger: error, use-isnan: error}" src'
cat >src/cart.ts <<'TS'
interface Item { sku: string; price: number; qty: number }

export function total(items: Item[]): number {
  return items.reduce((sum, item) => sum + item.price * item.quantity, 0);
}

export function label(item: Item): string {
  const count: number = item.sku;
  return `${item.sku} x${count}`;
}

export function first(items: Item[]): Item {
  return items.find((item) => item.qty > 0);
}

total([{ sku: "A", price: 1 }]);
TS
session tsc.txt '$ ' 'tsc --noEmit --strict --target es2019 src/cart.ts'
K="$W/billing"
mkdir -p "$K/src/main/java/com/example/billing" && cd "$K"
cat >src/main/java/com/example/billing/Invoice.java <<'JAVA'
package com.example.billing;

import java.util.List;
import java.util.ArrayList;

public class Invoice {
    private final List<Line> lines = new ArrayList<>();

    public void add(Line line) {
        lines.add(line);
    }

    public long total() {
        long sum = 0;
        for (Line line : lines) {
            sum += line.amount();
        }
        return sum;
    }

    public String currency() {
        return lines.get(0).currency;
    }
}
JAVA
cat >src/main/java/com/example/billing/Line.java <<'JAVA'
package com.example.billing;

public record Line(String sku, int quantity, long unitPrice) {
    public long amount() {
        return quantity * unitPrice;
    }

    public int discount(String code) {
        if (code.equals("HALF")) {
            return amount() / 2;
        }
        return missingHelper(code);
    }
}
JAVA
session javac.txt '$ ' 'javac -d out src/main/java/com/example/billing/*.java'
sed -i '/public String currency/,/^    }/d' src/main/java/com/example/billing/Invoice.java
cat >src/main/java/com/example/billing/Line.java <<'JAVA'
package com.example.billing;

public record Line(String sku, int quantity, long unitPrice) {
    public long amount() {
        return quantity * unitPrice;
    }
}
JAVA
cat >src/main/java/com/example/billing/Main.java <<'JAVA'
package com.example.billing;

import java.util.Map;

public class Main {
    static long parse(Map<String, String> row) {
        return Long.parseLong(row.get("price"));
    }

    public static void main(String[] args) {
        Invoice invoice = new Invoice();
        invoice.add(new Line("A1", 2, parse(Map.of("price", "12"))));
        invoice.add(new Line("B2", 1, parse(Map.of("price", "12.50"))));
        System.out.println(invoice.total());
    }
}
JAVA
javac -d out src/main/java/com/example/billing/*.java
session java_exception.txt '$ ' 'java -cp out com.example.billing.Main'
cat >"$J/src/server.js" <<'JS'
function loadConfig(env) {
  return env.settings.port;
}
function start() {
  const port = loadConfig({});
  console.log("listening on", port);
}
start();
JS
cd "$J"
session node_error.txt '$ ' 'node src/server.js'

B="$W/native"
mkdir -p "$B/src" && cd "$B"
cat >src/buffer.c <<'C'
#include <stdio.h>
#include <string.h>
#include "buffer.h"

int buffer_fill(char *dst, const char *src, int len) {
    int i;
    for (i = 0; i <= len; i++) dst[i] = src[i];
    return i;
}

int buffer_copy(char *dst, const char *src) {
    char tmp[8];
    strcpy(tmp, src);
    sprintf(dst, "%s", tmp);
    return strlen(dst);
}
C
cat >src/buffer.h <<'C'
int buffer_fill(char *dst, const char *src, int len);
int buffer_copy(char *dst, const char *src);
C
cat >src/main.c <<'C'
#include <stdio.h>
#include "buffer.h"

static int unused_counter;

int main(int argc, char **argv) {
    char out[16];
    int n = buffer_copy(out, argv[0]);
    unsigned int total = n;
    if (total < -1) printf("never\n");
    printf("%d %s\n", n);
    return undefined_function(out);
}
C
cat >Makefile <<'MK'
CFLAGS = -Wall -Wextra -O2 -g
OBJS = build/buffer.o build/main.o
all: build/app
build/%.o: src/%.c src/buffer.h
	@mkdir -p build
	gcc $(CFLAGS) -Isrc -c $< -o $@
build/app: $(OBJS)
	gcc -o $@ $(OBJS)
MK
session make_gcc.log '$ ' 'make -k'
rm -rf build
{ printf '$ make -k all\n'; make -k all 2>&1 </dev/null || true; printf 'Build finished with errors.\n'; } | sed 's/$/\r/' >"$OUT/build_crlf.log"

R="$W/ledger"
mkdir -p "$R/src" && cd "$R"
cat >Cargo.toml <<'TOML'
[package]
name = "ledger"
version = "0.1.0"
edition = "2021"

[dependencies]
TOML
cat >src/lib.rs <<'RS'
pub fn balance(entries: &[(String, i64)]) -> i64 {
    entries.iter().map(|(_, amount)| amount).sum()
}

pub fn average(entries: &[(String, i64)]) -> i64 {
    balance(entries) / entries.len() as i64
}

#[cfg(test)]
mod tests {
    use super::*;

    fn sample() -> Vec<(String, i64)> {
        vec![("rent".to_string(), -1200), ("salary".to_string(), 3000), ("food".to_string(), -400)]
    }

    #[test]
    fn balance_adds_up() {
        assert_eq!(balance(&sample()), 1400);
    }

    #[test]
    fn average_of_sample() {
        assert_eq!(average(&sample()), 466);
    }

    #[test]
    fn average_of_nothing() {
        assert_eq!(average(&[]), 0);
    }

    #[test]
    fn balance_of_nothing() {
        assert_eq!(balance(&[]), 0);
    }

    #[test]
    fn rounding() {
        let entries = vec![("a".to_string(), 1), ("b".to_string(), 2)];
        assert_eq!(average(&entries), 2, "average rounds half up");
    }
}
RS
cargo build -q --offline 2>/dev/null || true
session cargo_test.txt '$ ' 'cargo test --offline'

# ---- Documents: pom.xml, an HTML page, a YAML manifest, a JSON document, Markdown, a diff -------
cp /usr/share/maven-repo/org/apache/commons/commons-lang3/3.12.0/commons-lang3-3.12.0.pom "$OUT/pom.xml"
cp /usr/share/doc/libffi8/html/The-Basics.html "$OUT/page.html"
python3 -m pip list --disable-pip-version-check --format=json 2>/dev/null | python3 -c 'import json,sys; json.dump(json.load(sys.stdin)[:60], sys.stdout, indent=2); print()' >"$OUT/pip_list.json"
cp /usr/share/doc/git/README.md "$OUT/git_readme.md"
cd "$W"
cp "$P/inventory/store.py" store_old.py
sed -e 's/items=\[\]/items=None/' -e 's/self.items = items/self.items = items if items is not None else []/' \
    -e 's/if l == None:/if l is None:/' "$P/inventory/store.py" >store_new.py
session diff_u.txt '$ ' 'diff -u store_old.py store_new.py'

# ---- A psql session with its prompts -----------------------------------------------------------
PG="$W/pg"
mkdir -p "$PG" && chown postgres "$PG"
su postgres -c "initdb -D $PG/data -A trust -U postgres >/dev/null"
su postgres -c "pg_ctl -D $PG/data -o '-k $PG -p 5499 -c listen_addresses=' -l $PG/log -w start >/dev/null"
su postgres -c "createdb -h $PG -p 5499 shop"
python3 - "$PG" >"$OUT/psql_session.txt" <<'PY'
import os, pty, sys, time
pg = sys.argv[1]
commands = [
    "CREATE TABLE orders (id serial PRIMARY KEY, customer text NOT NULL, total numeric(10,2), status text DEFAULT 'new', created date);",
    "INSERT INTO orders (customer, total, status, created) SELECT 'customer ' || g, (g * 37 % 500) + 0.99, CASE WHEN g % 5 = 0 THEN 'shipped' ELSE 'new' END, DATE '2024-05-01' + g % 20 FROM generate_series(1, 40) AS g;",
    "SELECT id, customer, total, status, created FROM orders WHERE total > 300 ORDER BY total DESC LIMIT 12;",
    "SELECT status, count(*), sum(total) FROM orders GROUP BY status ORDER BY status;",
    "UPDATE orders SET status = 'cancelled' WHERE id = 7;",
    "DELETE FROM orders WHERE created < DATE '2024-05-03';",
    "SELECT * FROM orders WHERE customer LIKE 'customer 1%'\nAND status <> 'cancelled'\nORDER BY id;",
    "\\d orders",
    "SELECT count(*) FROM missing_table;",
    "\\q",
]
pid, fd = pty.fork()
if pid == 0:
    os.environ["PAGER"] = ""
    os.execvp("su", ["su", "postgres", "-c", f"psql -n -X -h {pg} -p 5499 shop"])
out = b""
def drain(wait=0.6):
    global out
    end = time.time() + wait
    while time.time() < end:
        try:
            import select
            r, _, _ = select.select([fd], [], [], 0.1)
            if r:
                out += os.read(fd, 65536)
        except OSError:
            return
drain(1.5)
for command in commands:
    for line in command.split("\n"):
        os.write(fd, line.encode() + b"\n")
        drain(0.4)
    drain(0.8)
try:
    os.waitpid(pid, 0)
except ChildProcessError:
    pass
text = out.decode().replace("\r\n", "\n")
sys.stdout.write(text)
PY
su postgres -c "pg_ctl -D $PG/data -w stop >/dev/null"

# ---- A YAML manifest and a help text -----------------------------------------------------------
cat >"$OUT/deployment.yaml" <<'YAML'
apiVersion: apps/v1
kind: Deployment
metadata:
  name: orders-api
  namespace: shop
  labels:
    app.kubernetes.io/name: orders-api
    app.kubernetes.io/part-of: shop
spec:
  replicas: 3
  revisionHistoryLimit: 5
  selector:
    matchLabels:
      app.kubernetes.io/name: orders-api
  strategy:
    type: RollingUpdate
    rollingUpdate:
      maxSurge: 1
      maxUnavailable: 0
  template:
    metadata:
      labels:
        app.kubernetes.io/name: orders-api
      annotations:
        prometheus.io/scrape: "true"
        prometheus.io/port: "9090"
    spec:
      serviceAccountName: orders-api
      containers:
        - name: api
          image: registry.example.com/shop/orders-api:2.4.1
          imagePullPolicy: IfNotPresent
          args: ["--port=8080", "--metrics-port=9090"]
          ports:
            - name: http
              containerPort: 8080
            - name: metrics
              containerPort: 9090
          env:
            - name: DATABASE_HOST
              value: db.shop.svc.cluster.local
            - name: LOG_FORMAT
              value: json
            - name: CACHE_DIR
              value: /var/cache/orders
          resources:
            requests:
              cpu: 250m
              memory: 256Mi
            limits:
              cpu: "1"
              memory: 512Mi
          readinessProbe:
            httpGet:
              path: /healthz
              port: http
            initialDelaySeconds: 5
            periodSeconds: 10
          livenessProbe:
            httpGet:
              path: /livez
              port: http
            failureThreshold: 3
          volumeMounts:
            - name: cache
              mountPath: /var/cache/orders
      volumes:
        - name: cache
          emptyDir:
            sizeLimit: 1Gi
YAML
session flake8_help.txt '$ ' 'flake8 --help | head -60'
rm -rf "$W"
