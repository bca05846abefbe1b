#!/usr/bin/env bash
# Mercurial transcripts, from Debian's mercurial package: a repository made with `hg init` and
# two local clones of it (alice's work and bob's). Users and commit dates are given to each
# commit; the shelve listing, whose ages hg takes from the clock, runs under faketime (Debian's
# faketime package) over shelve files given a fixed time.
. "$(dirname "$0")/../transcript.sh"
fixture_workdir hg

ROOT=/tmp/brevora-vcs-fixtures/hg
ALICE='Alice Lee <alice@example.org>'
BOB='Bob Stone <bob@example.org>'

# Only this configuration is read: the extensions the transcripts need, a stand-in editor that
# prints the histedit plan and leaves it as it is, and the rollback that hg 6 keeps disabled.
export HGRCPATH=$HOME/.hgrc HGEDITOR=cat
cat > "$HGRCPATH" <<HGRC
[ui]
username = $ALICE
rollback = true
[extensions]
histedit =
transplant =
[phases]
publish = False
HGRC

# transcript_at TIME FILE 'COMMAND LINE': a transcript taken with the clock stopped at TIME, for
# what hg dates by the clock (the working copy in a diff, the age of a shelve).
transcript_at() {
    local at=$1
    transcript "$2" "faketime '$at' $3"
    sed -i "1s/^faketime '$at' //" "$FIXTURE_DIR/$2"
}

# The one-line log style: "rev desc (user, date)".
printf 'changeset = "{rev} {desc|firstline} ({author|user}, {date|shortdate})\\n"\n' > "$ROOT/oneline.style"

# commit USER DAY MESSAGE [ARGS...]: a commit at 10:30 UTC+1 on 2024-01-DAY.
commit() {
    local user=$1 day=$2 message=$3
    shift 3
    hg commit -q -u "$user" -d "2024-01-$day 10:30:00 +0100" -m "$message" "$@"
}

hg init upstream
cd upstream
mkdir src docs
for i in $(seq 1 12); do printf 'int line_%02d = %d;\n' "$i" "$i"; done > src/a.c
printf 'int helper(void) { return 0; }\n' > src/b.c
printf '# Notes\n\nHow to build.\n' > README.md
printf 'Guide\n' > docs/guide.txt
hg add -q
commit "$ALICE" 15 "Add the sources"
sed -i 's/^int line_03 = 3;/int line_03 = 30;/' src/a.c
commit "$BOB" 16 "Raise line three"

cd "$ROOT"
transcript clone.txt "hg clone $ROOT/upstream work"
hg clone -q upstream bob
cd work

# The working copy: modified, added, removed, missing and unknown files.
sed -i 's/^int line_05 = 5;/int line_05 = 50;/' src/a.c
printf 'int extra(void) { return 2; }\n' > src/c.c
hg add -q src/c.c
hg remove -q docs/guide.txt
rm README.md
printf 'scratch\n' > notes.txt
transcript status.txt 'hg status'
hg revert -q README.md
rm -f notes.txt
transcript_at '2024-01-17 09:00:00' diff.txt 'hg diff'
transcript diff_git.txt 'hg diff --git'
transcript diff_stat.txt 'hg diff --stat'
commit "$ALICE" 17 "Add the extra function"
printf 'int helper(void) { return 1; }\n' > src/b.c
commit "$ALICE" 18 "Fix the helper"

transcript log.txt 'hg log'
transcript log_verbose.txt 'hg log -v'
transcript log_patch.txt 'hg log -p -l 2'
transcript log_style.txt "hg log --style $ROOT/oneline.style"
transcript heads.txt 'hg heads'
transcript parents.txt 'hg parents'
transcript outgoing.txt 'hg outgoing'
transcript push.txt 'hg push'

# bob works on his clone while alice goes on: pulls with and without changes, and a merge.
cd "$ROOT/bob"
transcript incoming.txt 'hg incoming'
transcript pull.txt 'hg pull'
hg update -q
transcript pull_none.txt 'hg pull'
mkdir -p docs
printf 'Guide for bob\n' > docs/guide2.txt
hg add -q docs/guide2.txt
commit "$BOB" 19 "Add bob's guide"
hg push -q || true
cd "$ROOT/work"
sed -i 's/^int line_10 = 10;/int line_10 = 100;/' src/a.c
commit "$ALICE" 19 "Raise line ten"
hg pull -q
transcript merge.txt 'hg merge'
commit "$ALICE" 20 "Merge bob's guide"
transcript backout.txt "hg backout -r 3 -u '$ALICE' -d '2024-01-20 11:00:00 +0100' -m 'Back out the helper fix'"
transcript update.txt 'hg update -r 1'
transcript update_tip.txt 'hg update tip'
transcript tag.txt "hg tag -u '$ALICE' -d '2024-01-20 12:00:00 +0100' v1.0"
transcript copy.txt 'hg copy -v src/a.c src/a_copy.c'
transcript move.txt 'hg move -v src/b.c src/helper.c'
commit "$ALICE" 21 "Copy and move"
transcript summary.txt 'hg summary'
transcript archive.txt "hg archive -t tgz $ROOT/work.tar.gz"
transcript verify.txt 'hg verify'
transcript identify.txt 'hg identify'
transcript paths.txt 'hg paths'
transcript config.txt 'hg config ui'

# Bookmarks, one active; branches, one closed and one inactive.
hg bookmark -r 1 release
hg bookmark feature
transcript bookmarks.txt 'hg bookmarks'
hg update -q -r 4
hg branch -q stable
commit "$ALICE" 22 "Start the stable branch"
hg branch -q old
commit "$ALICE" 22 "Start an old branch"
hg update -q stable
hg merge -q old
commit "$ALICE" 23 "Merge the old branch"
hg branch -q closed
commit "$ALICE" 23 "Start a short branch"
commit "$ALICE" 23 "Close the short branch" --close-branch
hg update -q feature
transcript branches.txt 'hg branches --closed'
transcript phase.txt 'hg phase -r 0::3'

# A graft of two changesets from stable, the second of which conflicts.
hg update -q stable
sed -i 's/^int line_07 = 7;/int line_07 = 70;/' src/a.c
commit "$ALICE" 24 "Set line seven on stable"
SEVEN=$(hg log -r . -T '{rev}')
sed -i 's/^int line_03 = 30;/int line_03 = 33;/' src/a.c
commit "$ALICE" 24 "Set line three on stable"
THREE=$(hg log -r . -T '{rev}')
hg update -q feature
sed -i 's/^int line_03 = 30;/int line_03 = 300;/' src/a.c
commit "$ALICE" 24 "Set line three on default"
transcript graft.txt "hg graft -r $SEVEN -r $THREE"
hg graft -q --abort

# Six shelves, then the listing, with ages taken at a fixed time.
for i in 1 2 3 4 5 6; do
    printf 'int wip_%d;\n' "$i" >> src/a.c
    if [ "$i" = 6 ]; then
        transcript shelve.txt "hg shelve -n wip$i -m 'Work in progress $i'"
    else
        hg shelve -q -n "wip$i" -m "Work in progress $i"
    fi
done
touch -d '2024-01-25 09:00:00' .hg/shelved/*
transcript_at '2024-01-25 12:00:00' shelve_list.txt 'hg shelve --list'

printf 'scratch\n' > notes.txt
mkdir -p build && printf 'obj\n' > build/out.o
transcript purge.txt 'hg purge -v --no-confirm'

# The plan of the last two changesets of default, printed by the stand-in editor and kept as it is.
transcript histedit.txt "hg histedit -r $(hg log -r '.^' -T '{rev}')"
transcript transplant.txt "hg transplant $SEVEN"

transcript rollback.txt 'hg rollback'
