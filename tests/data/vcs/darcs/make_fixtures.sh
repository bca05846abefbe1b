#!/usr/bin/env bash
# Darcs transcripts, from Debian's darcs package: one repository made by `darcs init`, patches
# recorded with --author under faketime. darcs salts each patch's hash with a random line, and
# GNU diff prints the times of darcs's temporary copies to the nanosecond: both are replaced
# afterwards by fixed values, so a second run gives the same bytes. The answer to amend's
# question comes on standard input.
. "$(dirname "$0")/../transcript.sh"
fixture_workdir darcs

ROOT=/tmp/brevora-vcs-fixtures/darcs
AUTHOR='Ann <ann@example.org>'
export LD_PRELOAD=/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1
# at TIME: the clock of the commands that follow starts at TIME (UTC).
at() { export FAKETIME="@$1"; }
# transcript_answering ANSWERS FILE 'COMMAND LINE': transcript with ANSWERS typed on standard input.
transcript_answering() {
    local answers=$1 file="$FIXTURE_DIR/$2" command=$3
    { printf '%s\n' "$command"; (printf "$answers" | eval "$command") 2>&1 || true; } >"$file"
}

at '2024-03-05 09:00:00'
darcs init -q --repodir repo
cd "$ROOT/repo"
printf '%s\n' "$AUTHOR" > _darcs/prefs/author
for i in $(seq 1 12); do printf 'int line_%02d = %d;\n' "$i" "$i"; done > a.c
printf 'int helper(void) { return 0; }\n' > b.c
printf '# Notes\n' > README
darcs add -q a.c b.c README
darcs record -q -a --author "$AUTHOR" -m 'Initial import'

at '2024-03-05 10:00:00'
sed -i 's/^int line_05 = 5;/int line_05 = 50;/' a.c
printf 'int extra(void) { return 2; }\n' > new.c
darcs add -q new.c
transcript whatsnew.txt 'darcs whatsnew'
transcript whatsnew_summary.txt 'darcs whatsnew -s'
transcript status.txt 'darcs status'
transcript diff.txt 'darcs diff -u'
transcript record.txt "darcs record -a --author '$AUTHOR' -m 'Fix the parser'"
transcript whatsnew_none.txt 'darcs whatsnew'

at '2024-03-05 11:00:00'
sed -i 's/^int line_07 = 7;/int line_07 = 70;/' a.c
transcript_answering 'y\n' amend.txt "darcs amend -a --author '$AUTHOR' -m 'Fix the parser and line 7'"

at '2024-03-05 12:00:00'
printf 'int helper(void) { return 1; }\n' > b.c
printf 'Fix the helper\nIt returned 0 where callers\nexpect 1.\n' > ../message.txt
darcs record -q -a --author "$AUTHOR" --logfile ../message.txt
transcript log.txt 'darcs log'
transcript changes.txt 'darcs changes -s'
transcript obliterate.txt "darcs obliterate -a --patch 'Fix the helper'"

sed -i -E 's/^((---|\+\+\+) [^\t]+)\t.*/\1\t2024-03-05 10:00:00.000000000 +0000/' "$FIXTURE_DIR/diff.txt"
# Patch hashes in the order they first appear in each file, as 4f1c09 and a counter.
perl -pi -e 'BEGIN { our (%ids, %count) }
    s{^patch ([0-9a-f]{40})$}{ $ids{$ARGV}{$1} //= sprintf("4f1c09%034d", ++$count{$ARGV}); "patch $ids{$ARGV}{$1}" }e' \
    "$FIXTURE_DIR"/*.txt
