#!/usr/bin/env bash
# CVS transcripts, from Debian's cvs package: a local repository made with `cvs init`, a module
# imported into it, and two working copies (alice's and bob's; CVS takes the user of a root
# process from LOGNAME). The clock is set per step with faketime (it runs on from the given
# second, since cvs waits for the clock to pass a second after a commit); the commit
# identifiers, which cvs makes from its process id, are replaced afterwards by fixed ones.
. "$(dirname "$0")/../transcript.sh"
fixture_workdir cvs

ROOT=/tmp/brevora-vcs-fixtures/cvs
export CVSROOT=$ROOT/repo
export LD_PRELOAD=/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1
# at TIME: the clock of the commands that follow starts at TIME (UTC).
at() { export FAKETIME="@$1"; }
as() { export LOGNAME=$1; }

at '2024-01-15 09:00:00'
as alice
cvs -Q init
mkdir import
for i in $(seq 1 12); do printf 'int line_%02d = %d;\n' "$i" "$i"; done > import/a.c
printf 'int helper(void) { return 0; }\n' > import/b.c
printf '# Notes\n' > import/README
(cd import && cvs -Q import -m "Initial import" proj vendor start)

transcript checkout.txt 'cvs checkout -d wc proj'
as bob
cvs -Q checkout -d wc-bob proj

# bob changes line 3 of a.c and b.c; alice changes the same line and b.c: her commit of b.c
# fails, her update of a.c conflicts.
cd "$ROOT/wc-bob"
at '2024-01-15 10:00:00'
sed -i 's/^int line_03 = 3;/int line_03 = 30;/' a.c
printf 'int helper(void) { return 1; }\n' > b.c
cvs -Q commit -m "Raise line 3"
cd "$ROOT/wc"
as alice
at '2024-01-15 11:00:00'
sed -i 's/^int line_03 = 3;/int line_03 = 33;/' a.c
printf 'int helper(void) { return 2; }\n' > b.c
transcript commit_failed.txt 'cvs commit -m "Return 2" b.c'
transcript update_conflict.txt 'cvs update'
transcript status.txt 'cvs status a.c b.c'

# alice settles the conflict her way and commits.
at '2024-01-15 12:00:00'
for i in $(seq 1 12); do printf 'int line_%02d = %d;\n' "$i" "$i"; done > a.c
sed -i 's/^int line_03 = 3;/int line_03 = 33;/; s/^int line_07 = 7;/int line_07 = 70;/' a.c
transcript commit.txt 'cvs commit -m "Keep 33 and raise line 7" a.c b.c'
transcript tag.txt 'cvs tag -c REL_1_0'
transcript edit.txt 'cvs edit a.c'
sed -i 's/^int line_09 = 9;/int line_09 = 90;/' a.c
transcript diff.txt 'cvs diff -u -r 1.2 -r 1.3 a.c'
transcript unedit.txt 'cvs unedit a.c'
transcript log.txt 'cvs log a.c'
transcript history.txt 'cvs history -a -c'
transcript status_unknown.txt 'cvs status a.c missing.c'

# Commit identifiers in the order they first appear, as 1000000000000000N.
perl -0pi -e '
    BEGIN { our %ids; our $n = 0 }
    s{\b(10[0-9A-F]{14,17})\b}{ $ids{$1} //= sprintf("10000000000000%03d", ++$n); $ids{$1} }ge
' "$FIXTURE_DIR"/*.txt
