#!/usr/bin/env bash
# Makes the NDJSON fixtures: a go test -json stream (golang-go), jq -c lines (jq) and the JSON
# messages of a failing cargo build (cargo). usage: make_fixtures.sh [go] [jq] [cargo] (all by default)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
parts=("${@:-go jq cargo}")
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

for part in go jq cargo; do
  if wants "$part"; then "make_$part"; fi
done
