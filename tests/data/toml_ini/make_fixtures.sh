#!/usr/bin/env bash
# Makes the TOML and INI fixtures: a crate manifest from a Debian Rust package
# (librust-itoa-dev, fetched with apt-get download and unpacked, not installed), and a
# hand-written pyproject.toml and INI file.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
(cd "$work" && apt-get download librust-itoa-dev >/dev/null 2>&1 && dpkg-deb -x librust-itoa-dev_*.deb root)
cp "$work"/root/usr/share/cargo/registry/itoa-*/Cargo.toml "$here/Cargo.toml"

cat > "$here/pyproject.toml" <<'TOML'
[build-system]
requires = ["setuptools>=68", "wheel"]
build-backend = "setuptools.build_meta"

[project]
name = "inventory-service"
version = "0.7.2"
description = "Stock levels and reservations over HTTP"
readme = "README.md"
requires-python = ">=3.10"
license = { text = "MIT" }
dependencies = [
    "fastapi>=0.110",
    "sqlalchemy>=2.0",
    "pydantic>=2.6",
]

[project.optional-dependencies]
test = ["pytest>=8", "httpx>=0.27"]

# Tools
[tool.pytest.ini_options]
addopts = "-q --strict-markers"
testpaths = ["tests"]

[tool.ruff]
line-length = 100
target-version = "py310"
TOML

cat > "$here/settings.ini" <<'INI'
; Service settings, read with configparser
[server]
host = 0.0.0.0
port = 8080
workers = 4

[database]
host = db.internal
name = inventory
pool size = 10
timeout = 30s

[logging]
level = INFO
file = /var/log/inventory/service.log
INI
