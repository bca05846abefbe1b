#!/usr/bin/env bash
# Makes the ANSI cleaner's fixture: gcc's coloured diagnostics for a small faulty C file.
# Run once by hand; the tests only read the file it writes.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cat > "$work/broken.c" <<'SRC'
#include <stdio.h>

static int unused_helper(int value) { return value * 2; }

int main(void) {
    int count = "three";
    printf("%d\n", count, 4);
    return undefined_name;
}
SRC
(cd "$work" && gcc -fdiagnostics-color=always -Wall -Wextra -c broken.c -o broken.o 2>&1 || true) \
    > "$here/gcc_color.log"
