#!/usr/bin/env bash
# Makes the rust_go fixtures with Debian 12's cargo 0.66 and rustc 1.63 (packages cargo rustc)
# and go 1.19 (package golang), offline. Small projects are written under /tmp/tally (a fixed
# place, so that the paths in the fixtures stay the same when they are made again). Each
# transcript starts with the command after "$ ", then standard output and error as printed,
# colours off but for the file whose name says colour.
# Run it from anywhere: bash tests/data/rust_go/make_fixtures.sh
set -u
out="$(cd "$(dirname "$0")" && pwd)"
work=/tmp/tally
export LC_ALL=C
export PATH=/usr/bin:/bin
unset RUST_BACKTRACE
export CARGO_HOME="$work/.cargo" CARGO_TERM_COLOR=never
export GOPATH="$work/.go" GOCACHE="$work/.gocache" GOFLAGS=-mod=mod GO111MODULE=on GOPROXY=off GOTOOLCHAIN=local
rm -rf "$work"
mkdir -p "$work"

transcript() {
    local file="$1"
    shift
    {
        echo "\$ $*"
        "$@" 2>&1
    } > "$out/$file"
}

# ---- cargo and rustc ----------------------------------------------------------------------------
mkdir -p "$work/rust/ledger/src" "$work/rust/app/src"
cd "$work/rust"
cat > ledger/Cargo.toml <<'SRC'
[package]
name = "ledger"
version = "0.3.1"
edition = "2021"
SRC
cat > ledger/src/lib.rs <<'SRC'
pub fn balance(entries: &[i64]) -> i64 {
    let unused_total = 0;
    entries.iter().sum()
}

#[cfg(test)]
mod tests {
    use super::*;

    #[test]
    fn sums_entries() {
        assert_eq!(balance(&[1, 2, 3]), 6);
    }

    #[test]
    fn empty_is_zero() {
        assert_eq!(balance(&[]), 0);
    }

    #[test]
    fn negative_entries() {
        assert_eq!(balance(&[5, -2]), 2);
    }
}
SRC
cat > app/Cargo.toml <<'SRC'
[package]
name = "app"
version = "0.1.0"
edition = "2021"

[dependencies]
ledger = { path = "../ledger" }
SRC
cat > app/src/main.rs <<'SRC'
fn main() {
    let total = ledger::balance(&[4, 5]);
    println!("{}", total);
}
SRC
cd app
transcript cargo_build_warnings.log cargo build
cat > src/main.rs <<'SRC'
fn main() {
    let total: i32 = ledger::balance(&[4, 5]);
    let label: String = 7;
    println!("{} {}", total, label);
}
SRC
transcript cargo_build_errors.log cargo build
cd ../ledger
transcript cargo_test_failure.log cargo test
transcript rustc_error.log rustc --edition 2021 --crate-type lib src/lib.rs -o /tmp/tally/ledger.rlib --error-format human -D warnings

# A panic with its backtrace, from a current rustc (rustup's, outside /usr/bin): since Rust 1.73 the
# panic line ends in "panicked at file:line:col:" and the message follows on a line of its own;
# Debian 12's rustc 1.63 still prints both on one line. Built with -g, as cargo builds by default.
modern_rustc="${MODERN_RUSTC:-$HOME/.cargo/bin/rustc}"
mkdir -p "$work/rust/rates/src"
cd "$work/rust/rates"
cat > src/main.rs <<'SRC'
use std::collections::HashMap;

fn load_rates() -> HashMap<&'static str, f64> {
    let mut rates = HashMap::new();
    rates.insert("EUR", 1.0);
    rates.insert("USD", 1.08);
    rates
}

fn main() {
    let rates = load_rates();
    let amount = 120.0;
    let currency = std::env::args().nth(1).unwrap_or_else(|| "GBP".to_string());
    let rate = rates.get(currency.as_str()).copied().unwrap();
    println!("{:.2}", amount * rate);
}
SRC
"$modern_rustc" --edition 2021 -g -o rates src/main.rs
transcript rust_panic_backtrace.log env RUST_BACKTRACE=1 ./rates

# ---- go -----------------------------------------------------------------------------------------
mkdir -p "$work/go/tally"
cd "$work/go"
cat > go.mod <<'SRC'
module example.com/tally

go 1.19
SRC
cat > tally/tally.go <<'SRC'
package tally

func Sum(xs []int) int {
	total := 0
	for _, x := range xs {
		total += x
	}
	return total
}

func First(xs []int) int {
	return xs[0]
}
SRC
cat > tally/tally_test.go <<'SRC'
package tally

import "testing"

func TestSum(t *testing.T) {
	if Sum([]int{1, 2, 3}) != 6 {
		t.Fatal("wrong sum")
	}
}

func TestSumEmpty(t *testing.T) {
	if Sum(nil) != 0 {
		t.Fatal("wrong empty sum")
	}
}

func TestNetwork(t *testing.T) {
	t.Skip("needs a network")
}
SRC
transcript go_test_pass.log go test -v ./...
cat >> tally/tally_test.go <<'SRC'

func TestSumNegative(t *testing.T) {
	if got := Sum([]int{5, -2}); got != 2 {
		t.Errorf("Sum = %d, want 2", got+1)
	}
}
SRC
transcript go_test_fail.log go test -v ./...
cat > main.go <<'SRC'
package main

import (
	"fmt"

	"example.com/tally/tally"
)

func main() {
	fmt.Println(tally.First(nil))
}
SRC
transcript go_panic.log go run .
# Two packages, one whose tests pass (one of them named TestErrorPath, logging as it goes) and one
# whose test fails.
mkdir -p "$work/books/ledger" "$work/books/report"
cd "$work/books"
cat > go.mod <<'SRC'
module example.com/books

go 1.19
SRC
cat > ledger/ledger.go <<'SRC'
package ledger

import "fmt"

func Balance(xs []int) int {
	total := 0
	for _, x := range xs {
		total += x
	}
	return total
}

func Parse(s string) (int, error) {
	var n int
	if _, err := fmt.Sscan(s, &n); err != nil {
		return 0, fmt.Errorf("bad amount %q", s)
	}
	return n, nil
}
SRC
cat > ledger/ledger_test.go <<'SRC'
package ledger

import "testing"

func TestBalance(t *testing.T) {
	if Balance([]int{1, 2, 3}) != 6 {
		t.Fatal("wrong balance")
	}
}

func TestErrorPath(t *testing.T) {
	_, err := Parse("x")
	if err == nil {
		t.Fatal("no error")
	}
	t.Logf("Parse(%q) failed as wanted: %v", "x", err)
}
SRC
cat > report/report.go <<'SRC'
package report

import "fmt"

func Report(items []string) string {
	return fmt.Sprintf("%d items", len(items)-1)
}
SRC
cat > report/report_test.go <<'SRC'
package report

import "testing"

func TestReport(t *testing.T) {
	if got := Report([]string{"a", "b", "c", "d"}); got != "4 items" {
		t.Errorf("Report() = %q, want %q", got, "4 items")
	}
}
SRC
transcript go_test_packages.log go test -v ./...

# ==== Test counts and diagnostic labels from a current cargo ====================================
# rustup's cargo, rustc and clippy 1.95 (`$HOME/.cargo/bin`, or the directory named by
# MODERN_CARGO_BIN), offline: a test run with an ignored, a failing and passing tests, rustc
# errors whose labels explain them, and clippy's help labels.
modern_bin="${MODERN_CARGO_BIN:-$HOME/.cargo/bin}"
# A crate NAME of version VERSION under $work/modern, made the current directory.
modern_crate() {
    mkdir -p "$work/modern/$1/src"
    cd "$work/modern/$1"
    printf '[package]\nname = "%s"\nversion = "%s"\nedition = "2021"\n' "$1" "$2" > Cargo.toml
}
# A transcript of cargo COMMAND... from the current toolchain, named as typed.
modern_transcript() {
    local file="$1"
    shift
    {
        echo "\$ cargo $*"
        env PATH="$modern_bin:/usr/bin:/bin" CARGO_HOME="$work/.cargo-modern" cargo "$@" 2>&1
    } > "$out/$file"
}
modern_crate shelf 0.2.0
cat > src/lib.rs <<'SRC'
pub fn area(w: u32, h: u32) -> u32 {
    w * h
}

#[cfg(test)]
mod tests {
    use super::*;

    #[test]
    fn square() {
        assert_eq!(area(3, 3), 9);
    }

    #[test]
    fn wide() {
        assert_eq!(area(4, 2), 8);
    }

    #[test]
    fn tall() {
        assert_eq!(area(2, 5), 11);
    }

    #[test]
    #[ignore]
    fn huge() {
        assert_eq!(area(65535, 65535), 4294836225);
    }

    #[test]
    fn zero() {
        assert_eq!(area(0, 7), 0);
    }
}
SRC
modern_transcript cargo_test_ignored.log test
modern_crate gauge 0.1.0
cat > src/main.rs <<'SRC'
use std::collections::HashMap;

struct Meter {
    reading: u32,
}

fn show<T>(value: T) -> String {
    format!("{}", value)
}

fn main() {
    let m = Meter { reading: "42" };
    println!("{}", m.describe());
    let mut counts: HashMap<&str, Vec<u32>> = HashMap::new();
    counts.entry("a").or_insert_with(Vec::new).push(m.reading);
    println!("{}", show(m.reading));
}
SRC
modern_transcript rustc_labels.log build
modern_transcript rustc_labels_colour.log build --color=always
modern_crate tidy 0.1.0
cat > src/main.rs <<'SRC'
use std::collections::HashMap;

fn main() {
    let mut counts: HashMap<&str, Vec<u32>> = HashMap::new();
    counts.entry("a").or_insert_with(Vec::new).push(1);
    let name = String::from("x");
    println!("{}", name.to_string());
    let v: Vec<u32> = Vec::new();
    if v.len() == 0 {
        println!("empty");
    }
}
SRC
modern_transcript clippy_help.log clippy
# A build of two crates, a warning in the library and two errors in the binary, coloured as cargo
# colours a terminal's output (--color=always).
modern_crate tally_lib 0.3.1
cat > src/lib.rs <<'SRC'
pub fn balance(entries: &[i64]) -> i64 {
    let unused_total = 0;
    entries.iter().sum()
}
SRC
modern_crate tally_app 0.1.0
printf '\n[dependencies]\ntally_lib = { path = "../tally_lib" }\n' >> Cargo.toml
cat > src/main.rs <<'SRC'
fn main() {
    let total: i32 = tally_lib::balance(&[4, 5]);
    let label: String = 7;
    println!("{} {}", total, label);
}
SRC
modern_transcript cargo_build_errors_color.log build --color=always
