#!/usr/bin/env bash
# Makes the bazel fixtures with Debian 12's bazel-bootstrap 4.2.3 (package bazel-bootstrap), on
# a machine without network access. A small workspace is written under /tmp/orders-ws (a fixed
# place, so that the paths in the fixtures stay the same when they are made again); the server
# is started before the first transcript. Each transcript starts with the command after "$ ",
# then standard output and error as printed (--color=no --curses=no). Local spawns keep the
# sandbox's debug lines out of the build transcripts.
# Run it from anywhere: bash tests/data/bazel/make_fixtures.sh
set -u
out="$(cd "$(dirname "$0")" && pwd)"
work=/tmp/orders-ws
export LC_ALL=C
export PATH=/usr/bin:/bin
rm -rf "$work"
mkdir -p "$work/orders"
cd "$work"
touch WORKSPACE
cat > orders/BUILD <<'SRC'
genrule(name = "invoice", outs = ["invoice.txt"], cmd = "echo invoice > $@")
genrule(name = "receipt", srcs = [":invoice"], outs = ["receipt.txt"], cmd = "cp $< $@")
genrule(name = "ledger", outs = ["ledger.txt"], cmd = "echo 'ledger.csv: missing input file' >&2; exit 1")
sh_test(name = "invoice_test", srcs = ["invoice_test.sh"], data = [":invoice"])
SRC
printf '#!/bin/sh\nexit 0\n' > orders/invoice_test.sh
chmod +x orders/invoice_test.sh
bazel info release >/dev/null 2>&1

flags=(--color=no --curses=no)
run() {
    local file="$1"
    shift
    {
        echo "\$ bazel $*"
        bazel "$@" 2>&1
    } > "$out/$file"
}

run version.log version
run query.log query //...
run build_success.log build "${flags[@]}" --spawn_strategy=local //orders:receipt
run build_failure.log build "${flags[@]}" --spawn_strategy=local //orders:ledger
run clean.log clean "${flags[@]}"
run build_timestamps.log build "${flags[@]}" --show_timestamps --spawn_strategy=local //orders:receipt
run build_failure_timestamps.log build "${flags[@]}" --show_timestamps --spawn_strategy=local //orders:ledger
bazel shutdown
