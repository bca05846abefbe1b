#!/usr/bin/env bash
# Transcripts of the line summaries and of the diff revision lines that the tools' own
# transcripts do not show: progress and result messages of Debian's subversion, cvs, brz and
# fossil, and diffs between revisions (`svn diff -r`, `hg diff -r A -r B`, `cvs diff -r N`), each
# in a small repository of its own. Written as summary_<case>.txt into the tool's folder. The
# tools that date by the clock run under faketime (Debian's faketime package), with the clock
# stopped at fixed times.
#
#   bash tests/data/vcs/make_summary_fixtures.sh
. "$(dirname "$0")/transcript.sh"

ALICE='Alice Lee <alice@example.org>'
STOPPED='2024-01-15 10:30:00'
MINUTE=30

# tick: the stopped clock moves on by a minute (cvs commits only a revision later than the last).
tick() {
    MINUTE=$((MINUTE + 1))
    STOPPED="2024-01-15 10:$MINUTE:00"
}

# at COMMAND...: runs the command at the time STOPPED, the clock stopped (FROZEN=-f) or running
# from there (FROZEN empty: cvs waits for its clock to pass the time of the files it wrote).
FROZEN=-f
at() { faketime $FROZEN "$STOPPED" "$@"; }

# transcript_at FILE 'COMMAND LINE': a transcript taken as `at` runs a command; the echoed
# command line does not show faketime.
transcript_at() {
    local prefix="faketime $FROZEN '$STOPPED' "
    transcript "$1" "$prefix$2"
    sed -i "1s/^$prefix//" "$FIXTURE_DIR/$1"
}

svn_fixtures() {
    fixture_workdir summary-svn
    local root=/tmp/brevora-vcs-fixtures/summary-svn
    svnadmin create repo
    svnadmin setuuid repo 7c0e5a2b-3f41-4d8e-9b6a-1e2f3a4b5c6d
    mkdir -p project/src
    printf 'int a = 1;\n' > project/src/a.c
    printf 'int b = 2;\n' > project/src/b.c
    transcript svn/summary_import.txt "svn import -m 'Import the project' project file://$root/repo/trunk --username alice"
    svn checkout -q "file://$root/repo/trunk" wc --username alice
    svn checkout -q "file://$root/repo/trunk" wc-bob --username bob
    cd wc
    printf 'int a = 10;\n' > src/a.c
    svn commit -q -m 'Raise a' --username alice
    printf 'int a = 100;\n' > src/a.c
    transcript svn/summary_diff_revision.txt 'svn diff -r 2 src/a.c'
    transcript svn/summary_diff_range.txt 'svn diff -r 1:2'
    svn revert -q src/a.c
    svn update -q
    transcript svn/summary_propset.txt "svn propset svn:ignore '*.o' ."
    svn commit -q -m 'Ignore objects' --username alice
    cd ../wc-bob
    transcript svn/summary_update.txt 'svn update'
    cd ..
}

hg_fixtures() {
    fixture_workdir summary-hg
    export HGRCPATH=$HOME/.hgrc
    printf '[ui]\nusername = %s\n' "$ALICE" > "$HGRCPATH"
    hg init repo
    cd repo
    printf 'int a = 1;\n' > a.c
    hg add -q a.c
    hg commit -q -d '2024-01-15 10:30:00 +0100' -m 'Add a'
    printf 'int a = 2;\n' > a.c
    hg commit -q -d '2024-01-16 10:30:00 +0100' -m 'Raise a'
    transcript hg/summary_diff_revisions.txt 'hg diff -r 0 -r 1'
    cd ..
    unset HGRCPATH
}

cvs_fixtures() {
    fixture_workdir summary-cvs
    # cvs names its user from LOGNAME when run as root, and sees an edit by the file's time:
    # each edit waits for the next second.
    export CVSROOT=/tmp/brevora-vcs-fixtures/summary-cvs/cvsroot LOGNAME=alice USER=alice
    FROZEN=
    at cvs -Q init
    mkdir import
    printf 'a\nb\n' > import/a.c
    (cd import && transcript_at cvs/summary_import.txt "cvs import -m 'Import' mod vendor start")
    at cvs -Q checkout mod
    cd mod
    sleep 1
    printf 'a\nb\nc\n' > a.c
    tick
    at cvs -Q commit -m 'Add c'
    sleep 1
    printf 'a\nB\nc\n' > a.c
    tick
    at cvs -Q commit -m 'Upper b'
    sleep 1
    printf 'a\nB\nC\n' > a.c
    transcript_at cvs/summary_diff_revision.txt 'cvs diff -r 1.2 a.c'
    cd ..
    unset CVSROOT LOGNAME USER
    FROZEN=-f
}

bzr_fixtures() {
    fixture_workdir summary-bzr
    at brz whoami "$ALICE"
    at brz init -q trunk
    cd trunk
    printf 'a\n' > a.c
    at brz add -q a.c
    at brz commit -q -m 'Add a'
    printf 'a\nb\n' > a.c
    at brz commit -q -m 'Add b'
    cd ..
    at brz branch -q trunk feature
    cd feature
    printf 'a\nb\nc\n' > a.c
    at brz commit -q -m 'Add c'
    cd ../trunk
    transcript_at bzr/summary_merge.txt 'brz merge ../feature'
    at brz commit -q -m 'Merge the feature'
    transcript_at bzr/summary_missing.txt 'brz missing ../feature'
    cd ..
}

fossil_fixtures() {
    fixture_workdir summary-fossil
    export USER=alice
    at fossil init repo.fossil >/dev/null
    mkdir wc
    cd wc
    at fossil open ../repo.fossil >/dev/null
    printf 'a\n' > a.c
    at fossil add a.c >/dev/null
    at fossil commit -m 'Add a' --user alice >/dev/null
    at fossil branch new feature trunk >/dev/null
    at fossil update feature >/dev/null
    printf 'a\nb\n' > a.c
    at fossil commit -m 'Add b' --user alice >/dev/null
    at fossil update trunk >/dev/null
    transcript_at fossil/summary_merge.txt 'fossil merge feature'
    cd ..
    unset USER
}

mkdir -p "$FIXTURE_DIR"/{svn,hg,cvs,bzr,fossil}
for tool in svn hg cvs bzr fossil; do
    MINUTE=29
    tick
    "${tool}_fixtures"
done
