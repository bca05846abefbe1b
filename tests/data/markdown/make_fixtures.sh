#!/usr/bin/env bash
# Makes the Markdown fixture: the README that the Go toolchain package ships (golang-1.19-go,
# pulled in by golang-go).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
cp /usr/share/doc/golang-1.19-go/README.md "$here/go_readme.md"
