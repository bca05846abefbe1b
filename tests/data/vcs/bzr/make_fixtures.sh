#!/usr/bin/env bash
# Bazaar transcripts, from Debian's bzr package (Breezy, run as `bzr`): standalone branches in a
# work directory, one author set with `bzr whoami`, commit times given with --commit-time and
# file times with touch, so that a second run gives the same bytes.
. "$(dirname "$0")/../transcript.sh"
fixture_workdir bzr

ROOT=/tmp/brevora-vcs-fixtures/bzr
bzr whoami "Jane Roe <jane@example.org>"
# commit TIME MESSAGE: a commit at a fixed time.
commit() { bzr commit -q -m "$2" --commit-time "$1 +0000"; }
# stamp TIME FILE...: fixed modification times for the diff headers.
stamp() { local time=$1; shift; touch -d "$time UTC" "$@"; }

bzr init -q trunk
cd "$ROOT/trunk"
for i in $(seq 1 12); do printf 'int line_%02d = %d;\n' "$i" "$i"; done > a.c
printf 'int helper(void) { return 0; }\n' > b.c
printf '# Notes\n' > README
bzr add -q
commit '2024-01-02 09:00:00' 'Initial import'
cd "$ROOT"
bzr branch -q trunk mirror
transcript branch.txt 'bzr branch trunk feature'

# The feature branch and trunk change line 3 of a.c each their own way.
cd "$ROOT/feature"
sed -i 's/^int line_03 = 3;/int line_03 = 30;/' a.c
commit '2024-01-02 10:00:00' 'Raise line 3'
cd "$ROOT/trunk"
sed -i 's/^int line_03 = 3;/int line_03 = 33;/' a.c
bzr commit -q --commit-time '2024-01-02 11:00:00 +0000' -m "$(printf 'Fix the parser\n\nand the tests')"

# Working changes: a modified, an added and an unknown file.
printf 'int helper(void) { return 1; }\n' > b.c
printf 'int extra(void) { return 2; }\n' > new.c
bzr add -q new.c
printf 'todo\n' > notes.txt
transcript status.txt 'bzr status'
transcript status_short.txt 'bzr status --short'
stamp '2024-01-02 11:30:00' b.c new.c
transcript diff.txt 'bzr diff'
transcript commit.txt 'bzr commit -m "Fix the helper" --commit-time "2024-01-02 12:00:00 +0000"'
rm notes.txt
transcript log.txt 'bzr log'
transcript push_no_location.txt 'bzr push'
transcript push.txt 'bzr push ../published'

cd "$ROOT/mirror"
transcript pull.txt 'bzr pull ../trunk'

cd "$ROOT/trunk"
transcript merge_conflict.txt 'bzr merge ../feature'
for i in $(seq 1 12); do printf 'int line_%02d = %d;\n' "$i" "$i"; done > a.c
sed -i 's/^int line_03 = 3;/int line_03 = 333;/' a.c
transcript resolve.txt 'bzr resolve a.c'
transcript revert.txt 'bzr revert'
