#!/usr/bin/env bash
# Makes the NDJSON fixtures: a go test -json stream (golang-go) and jq -c lines (jq).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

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
