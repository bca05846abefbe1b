#!/usr/bin/env bash
# Fossil transcripts, from Debian's fossil package: a repository file made by `fossil init`, one
# check-out of it and a clone to sync with, all under one work directory. Check-in dates are given
# with --date-override, the user with USER; the stash, which takes its time from the clock, runs
# under faketime; changes are found by content (mtime-changes off), so a second run gives the
# same bytes (the count of bytes a sync sent is fixed afterwards).
. "$(dirname "$0")/../transcript.sh"
fixture_workdir fossil

ROOT=/tmp/brevora-vcs-fixtures/fossil
export USER=ann
# commit DATE MESSAGE: a check-in at a fixed time.
commit() { fossil commit -m "$2" --date-override "$1" >/dev/null; }

fossil init --admin-user ann --date-override '2024-01-15 09:00:00' repo.fossil >/dev/null
mkdir wc
cd "$ROOT/wc"
fossil open ../repo.fossil >/dev/null
fossil settings mtime-changes off
for i in $(seq 1 12); do printf 'int line_%02d = %d;\n' "$i" "$i"; done > a.c
printf 'int helper(void) { return 0; }\n' > b.c
printf '# Notes\n' > README
fossil add a.c b.c README >/dev/null
commit '2024-01-15 10:00:00' 'Initial import'

# Working changes: an edited, an added, a removed and a missing file.
sed -i 's/^int line_05 = 5;/int line_05 = 50;/' a.c
printf 'int extra(void) { return 2; }\n' > new.c
fossil add new.c >/dev/null
fossil rm b.c >/dev/null
rm README
transcript changes.txt 'fossil changes'
transcript status.txt 'fossil status'
transcript diff.txt 'fossil diff'
transcript diff_removed.txt 'fossil diff b.c'
printf '# Notes\n' > README
fossil revert b.c >/dev/null
fossil rm new.c >/dev/null
rm new.c
commit '2024-01-15 11:00:00' 'Fix the parser'

# A branch and trunk change line 3 each their own way; the merge conflicts.
fossil branch new feature trunk --date-override '2024-01-15 11:30:00' >/dev/null
fossil update feature >/dev/null
sed -i 's/^int line_03 = 3;/int line_03 = 30;/' a.c
commit '2024-01-15 12:00:00' 'Raise line 3'
fossil update trunk >/dev/null
sed -i 's/^int line_03 = 3;/int line_03 = 33;/' a.c
commit '2024-01-15 12:30:00' 'Keep line 3 at 33'
transcript timeline.txt 'fossil timeline'
transcript merge_conflict.txt 'fossil merge feature'
transcript undo.txt 'fossil undo'
transcript undo_nothing.txt 'fossil undo'

sed -i 's/^int line_09 = 9;/int line_09 = 90;/' a.c
LD_PRELOAD=/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1 FAKETIME='@2024-01-15 13:00:00' \
    fossil stash save -m "Try line 9" >/dev/null
transcript stash_list.txt 'fossil stash list'
transcript stash_pop.txt 'fossil stash pop'

fossil clone ../repo.fossil ../clone.fossil >/dev/null 2>&1
transcript sync.txt 'fossil sync ../clone.fossil'
transcript sync_failed.txt 'fossil sync ../missing.fossil'
# The count of bytes sent varies by a few from run to run (the login card of the clone): fixed.
sed -i -E 's/wire bytes sent: [0-9]+/wire bytes sent: 1489/' "$FIXTURE_DIR/sync.txt"
