#!/usr/bin/env bash
# Makes the NDJSON fixtures: a go test -json stream (golang-go), jq -c lines (jq), the JSON
# messages of a failing cargo build (cargo) and JSON log lines that carry stack traces (python3,
# node, java). usage: make_fixtures.sh [go] [jq] [cargo] [traces] (all by default)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
parts=("${@:-go jq cargo traces}")
wants() { [[ " ${parts[*]} " == *" $1 "* ]]; }

make_go() {
# A module with a passing, a failing, a skipped and a one-second test.
mkdir -p "$work/calc"
cat > "$work/calc/go.mod" <<'GO'
module example.com/calc

go 1.19
GO
cat > "$work/calc/calc.go" <<'GO'
package calc

func Add(a, b int) int { return a + b }

func Div(a, b int) int { return a * b }
GO
cat > "$work/calc/calc_test.go" <<'GO'
package calc

import (
	"testing"
	"time"
)

func TestAdd(t *testing.T) {
	if Add(2, 3) != 5 {
		t.Fatal("Add is wrong")
	}
}

func TestDiv(t *testing.T) {
	if got := Div(6, 3); got != 2 {
		t.Errorf("Div(6, 3) = %d, want 2", got)
	}
}

func TestNet(t *testing.T) {
	t.Skip("no network")
}

func TestSlow(t *testing.T) {
	time.Sleep(1100 * time.Millisecond)
}
GO
(cd "$work/calc" && HOME="$work" GOCACHE="$work/cache" go test -json ./... > "$here/go_test.jsonl") || true
}

make_jq() {
# Twelve records as compact lines. Their text is an "event": with "msg" they would read as
# database log records, with "message" as container log lines.
jq -c '.[]' > "$here/jq_compact.jsonl" <<'JSON'
[
  {"id": 1, "service": "auth", "level": "info", "event": "started", "latency_ms": 12},
  {"id": 2, "service": "auth", "level": "info", "event": "token issued", "latency_ms": 8},
  {"id": 3, "service": "billing", "level": "info", "event": "invoice created", "latency_ms": 31},
  {"id": 4, "service": "billing", "level": "warn", "event": "retrying charge", "latency_ms": 220},
  {"id": 5, "service": "auth", "level": "info", "event": "token refreshed", "latency_ms": 9},
  {"id": 6, "service": "billing", "level": "error", "event": "card declined", "latency_ms": 305},
  {"id": 7, "service": "search", "level": "info", "event": "index warmed", "latency_ms": 1500},
  {"id": 8, "service": "search", "level": "info", "event": "query served", "latency_ms": 41},
  {"id": 9, "service": "auth", "level": "info", "event": "session closed", "latency_ms": 5},
  {"id": 10, "service": "search", "level": "info", "event": "query served", "latency_ms": 38},
  {"id": 11, "service": "billing", "level": "info", "event": "refund issued", "latency_ms": 64},
  {"id": 12, "service": "auth", "level": "info", "event": "stopped", "latency_ms": 3}
]
JSON
}

make_cargo() {
# A workspace of three crates built one job at a time, going on after a failure: alpha and gamma
# build with warnings, beta between them fails with one error, so the error records stand in the
# middle of the stream. The temporary directory is written as /src in the fixture.
ws="$work/ws"
mkdir -p "$ws/alpha/src" "$ws/beta/src" "$ws/gamma/src"
cat > "$ws/Cargo.toml" <<'TOML'
[workspace]
members = ["alpha", "beta", "gamma"]
resolver = "2"
TOML
printf '[package]\nname = "alpha"\nversion = "0.1.0"\nedition = "2021"\n' > "$ws/alpha/Cargo.toml"
for crate in beta gamma; do
  printf '[package]\nname = "%s"\nversion = "0.1.0"\nedition = "2021"\n\n[dependencies]\nalpha = { path = "../alpha" }\n' \
    "$crate" > "$ws/$crate/Cargo.toml"
done
cat > "$ws/alpha/src/lib.rs" <<'RS'
pub fn parse_port(text: &str) -> u16 {
    let unused_default = 8080;
    text.trim().parse().unwrap_or(0)
}

pub fn retries() -> u32 {
    let backoff_ms = 250;
    let jitter = 0.5;
    3
}

pub fn host() -> &'static str {
    let fallback = "localhost";
    "example.org"
}

fn never_called() {}
RS
cat > "$ws/beta/src/main.rs" <<'RS'
fn main() {
    let port: u16 = alpha::parse_port("8080");
    let label: String = port;
    println!("{label}");
}
RS
cat > "$ws/gamma/src/lib.rs" <<'RS'
pub fn total(values: &[u32]) -> u32 {
    let mut count = 0;
    values.iter().sum()
}

pub fn describe() -> &'static str {
    let width = 80;
    let height = 24;
    "gamma"
}

fn helper() {}
RS
(cd "$ws" && CARGO_TARGET_DIR="$work/target" cargo build --message-format=json -j 1 --keep-going --offline \
  2>/dev/null | sed "s|$ws|/src|g; s|$work/target|/src/target|g" > "$here/cargo_build_failed.jsonl") || true
}

make_traces() {
# Three services log one JSON record per line, each to a fixture of its own; each error record
# carries its whole stack trace (line ends escaped) in a string field: Python's formatted
# exception, the stack of a Node.js error, and a Java trace as an uncaught exception prints it
# ("Exception in thread ...").
cat > "$work/checkout.py" <<'PY'
import json
import logging


class JsonLines(logging.Formatter):
    def format(self, record):
        line = {"level": record.levelname.lower(), "logger": record.name, "message": record.getMessage()}
        if record.exc_info:
            line["exception"] = self.formatException(record.exc_info)
        return json.dumps(line)


def charge(order_id, amount):
    if amount > 100:
        raise ValueError(f"amount {amount} over the card limit")
    return True


handler = logging.StreamHandler()
handler.setFormatter(JsonLines())
log = logging.getLogger("checkout")
log.addHandler(handler)
log.setLevel(logging.INFO)
for order_id, amount in [(1001, 20.0), (1002, 250.0), (1003, 35.5)]:
    log.info("order received %d", order_id)
    try:
        charge(order_id, amount)
        log.info("payment captured %d", order_id)
    except ValueError:
        try:
            {}["fallback"]
        except KeyError:
            log.exception("charging order %d failed", order_id)
PY
(cd "$work" && python3 checkout.py 2>&1 | sed "s|$work|/srv|g") > "$here/python_traceback_records.jsonl"
cat > "$work/stock.js" <<'JS'
function reserve(sku, count) {
  if (count > 3) throw new RangeError(`cannot reserve ${count} of ${sku}`);
  return true;
}
for (const [sku, count] of [["A-1", 1], ["B-2", 5], ["C-3", 2]]) {
  console.log(JSON.stringify({level: "info", service: "stock", msg: `reserving ${sku}`}));
  try {
    reserve(sku, count);
  } catch (err) {
    console.log(JSON.stringify({level: "error", service: "stock", msg: "reservation failed", stack: err.stack}));
  }
}
JS
(cd "$work" && node stock.js | sed "s|$work|/srv|g") > "$here/node_error_records.jsonl"
mkdir -p "$work/java"
cat > "$work/java/Billing.java" <<'JAVA'
import java.io.PrintWriter;
import java.io.StringWriter;

public class Billing {
    static int invoice(int customer) {
        if (customer % 2 == 0) throw new IllegalStateException("no billing address for customer " + customer);
        return customer * 10;
    }

    static String quoted(String text) {
        return "\"" + text.replace("\\", "\\\\").replace("\"", "\\\"").replace("\n", "\\n").replace("\t", "\\t") + "\"";
    }

    public static void main(String[] args) {
        for (int customer = 1; customer <= 3; customer++) {
            System.out.println("{\"level\":\"INFO\",\"logger\":\"billing\",\"message\":\"invoicing "
                               + customer + "\"}");
            try {
                invoice(customer);
            } catch (IllegalStateException e) {
                StringWriter trace = new StringWriter();
                e.printStackTrace(new PrintWriter(trace));
                System.out.println("{\"level\":\"ERROR\",\"logger\":\"billing\",\"message\":\"invoice failed\","
                                   + "\"stack_trace\":"
                                   + quoted("Exception in thread \"main\" " + trace.toString().strip()) + "}");
            }
        }
    }
}
JAVA
(cd "$work/java" && java Billing.java | sed "s|$work|/srv|g") > "$here/java_trace_records.jsonl"
}

for part in go jq cargo traces; do
  if wants "$part"; then "make_$part"; fi
done
