#!/usr/bin/env bash
# Makes the noise filter's fixtures from Debian tools (wget, curl, nginx, dd, xxd, doxygen,
# gcc). Run once by hand from any directory; the tests only read the files it writes.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
work="$(mktemp -d)"
port=18089
cleanup() {
    if [[ -f "$work/nginx.pid" ]]; then kill "$(cat "$work/nginx.pid")" 2>/dev/null || true; fi
    rm -rf "$work"
}
trap cleanup EXIT

# A local web server with one 3 MB file, sent at 1 MB/s so that the progress displays
# update several times.
chmod 755 "$work"
mkdir -p "$work/www"
dd if=/dev/zero of="$work/www/blob.bin" bs=1M count=3 status=none
cat > "$work/nginx.conf" <<CONF
daemon on;
pid $work/nginx.pid;
error_log $work/error.log;
events {}
http {
    access_log off;
    server { listen 127.0.0.1:$port; root $work/www; limit_rate 1m; }
}
CONF
nginx -c "$work/nginx.conf"
sleep 0.5
wget --progress=bar:force:noscroll -O /dev/null "http://127.0.0.1:$port/blob.bin" 2> "$here/wget_progress.txt"
curl -o /dev/null "http://127.0.0.1:$port/blob.bin" 2> "$here/curl_progress.txt"

# dd's own progress line, rewritten in place once a second.
dd if=/dev/zero of=/dev/null bs=1M count=150000 status=progress 2> "$here/dd_progress.txt"

# A plain hexadecimal dump of 4 KB of a small executable, 256 digits per line.
printf 'int main(void) { return 0; }\n' > "$work/main.c"
gcc -O0 -o "$work/a.out" "$work/main.c"
head -c 4096 "$work/a.out" > "$here/executable_head.bin"
xxd -p -c 128 "$here/executable_head.bin" > "$here/xxd_dump.txt"

# doxygen's runs of "Generating ..." lines over a few small headers.
mkdir -p "$work/src"
for name in alpha beta gamma delta epsilon zeta eta theta; do
    printf '/** \\file %s.h\n * The %s module. */\n/** Adds one. */\nint %s_next(int v);\n' "$name" "$name" "$name" \
        > "$work/src/$name.h"
done
(cd "$work" && doxygen -g Doxyfile > /dev/null && \
    sed -i -e 's|^INPUT  *=.*|INPUT = src|' -e 's|^GENERATE_LATEX *=.*|GENERATE_LATEX = NO|' \
        -e 's|^QUIET *=.*|QUIET = NO|' -e 's|^HAVE_DOT *=.*|HAVE_DOT = NO|' Doxyfile && \
    doxygen Doxyfile 2>&1 | sed "s|$work|/tmp/docs|g") > "$here/doxygen_generating.txt"
