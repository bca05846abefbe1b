#!/usr/bin/env bash
# Makes the git transcripts of this directory: each <name>.txt is the echoed command line
# followed by what the command printed (stdout and stderr, in the order written), run in a
# small repository with fixed names and dates and a local bare remote. The gerrit_* and repo_*
# transcripts go to ../gerrit and ../repo: the git lines those tools print, headed by their
# own command line.
# Usage: bash make_fixtures.sh [name ...]   (no name: every transcript)
. "$(dirname "$0")/../transcript.sh"

export GIT_CONFIG_NOSYSTEM=1 GIT_TERMINAL_PROMPT=0 GIT_EDITOR=true
export GIT_AUTHOR_NAME="Ada Lovelace" GIT_AUTHOR_EMAIL=ada@example.com
export GIT_COMMITTER_NAME="Ada Lovelace" GIT_COMMITTER_EMAIL=ada@example.com
CLOCK=1705311000  # 2024-01-15 09:30:00 UTC

# Moves the clock one minute on; every commit gets its own date.
tick() {
    CLOCK=$((CLOCK + 60))
    export GIT_AUTHOR_DATE="$CLOCK +0100" GIT_COMMITTER_DATE="$CLOCK +0100"
}

# commit MESSAGE [AUTHOR EMAIL]: commits everything in the work tree.
commit() {
    tick
    git add -A
    if [ $# -gt 1 ]; then
        GIT_AUTHOR_NAME=$2 GIT_AUTHOR_EMAIL=$3 git commit -q -m "$1"
    else
        git commit -q -m "$1"
    fi
}

# run NAME 'COMMAND LINE': writes NAME.txt, the command line and then its output, one minute
# later than the step before. A failing command is part of the transcript.
run() {
    tick
    transcript "$1.txt" "$2"
}

# numbered FILE N [WORD]: a file of N numbered lines, none of them empty.
numbered() {
    local i
    mkdir -p "$(dirname "$1")"
    : >"$1"
    for ((i = 1; i <= $2; i++)); do printf 'int %s_%d(void) { return %d; }\n' "${3:-line}" "$i" "$i" >>"$1"; done
}

# Sets line N of FILE to TEXT.
set_line() { sed -i "$2s/.*/$3/" "$1"; }

# new_repo NAME: a fresh work tree $WORK/NAME/app with a three-commit history on main, pushed
# to the bare repository $WORK/NAME/remote.git (its "origin"). Leaves the shell in the work tree.
new_repo() {
    CLOCK=1705311000
    rm -rf "${WORK:?}/$1"
    mkdir -p "$WORK/$1"
    cd "$WORK/$1"
    git init -q --bare -b main remote.git
    git init -q -b main app
    cd app
    git remote add origin ../remote.git
    printf 'all:\n\tcc -o app src/main.c src/util.c\n' >Makefile
    printf '# App\n\nA small program.\n' >README.md
    numbered src/main.c 40 main
    numbered src/util.c 12 util
    mkdir -p docs
    printf '# Guide\n\nRun make.\n' >docs/guide.md
    commit "Initial commit"
    numbered src/parser.c 20 parse
    commit "Add parser module" "Build Bot" bot@example.com
    set_line src/parser.c 7 'int parse_7(void) { return 8; }'
    commit "Fix off-by-one in parser"
    git push -q -u origin main 2>/dev/null
}

# A topic branch whose commit conflicts with one on main, both on src/parser.c line 7.
conflicting_branches() {
    git switch -q -c topic
    set_line src/parser.c 7 'int parse_7(void) { return 70; }'
    commit "Return seventy from parse_7"
    git switch -q main
    set_line src/parser.c 7 'int parse_7(void) { return 700; }'
    commit "Return seven hundred from parse_7"
}

# Staged, unstaged and untracked changes, one local commit ahead of origin/main.
worktree_changes() {
    set_line src/util.c 3 'int util_3(void) { return 33; }'
    commit "Tune util_3"
    set_line src/main.c 5 'int main_5(void) { return 55; }'
    printf 'build/\n' >>Makefile
    numbered src/new.c 3 fresh
    printf '\nMore text.\n' >>README.md
    git add src/new.c README.md
    git rm -q --cached src/util.c
    printf 'remember\n' >notes.txt
    printf '# Todo\n' >docs/todo.md
}

# ---- status -------------------------------------------------------------------------------

t_status_long() { new_repo status; worktree_changes; run status_long 'git status'; }
t_status_short() { new_repo status; worktree_changes; run status_short 'git status -s'; }
t_status_short_branch() { new_repo status; worktree_changes; run status_short_branch 'git status -sb'; }
t_status_porcelain_branch() { new_repo status; worktree_changes; run status_porcelain_branch 'git status --porcelain -b'; }
t_status_conflict() {
    new_repo status
    conflicting_branches
    git merge -q topic >/dev/null 2>&1 || true
    printf 'scratch\n' >scratch.txt
    run status_conflict 'git status'
}

# ---- diff ---------------------------------------------------------------------------------

# Changes in two files, one hunk of them far into a long file.
two_file_changes() {
    set_line src/main.c 20 'int main_20(void) { return 2000; }'
    set_line src/main.c 21 'int main_21(void) { return 2100; }'
    set_line src/util.c 11 'int util_11(void) { return 0; }'
}

t_diff_patch() { new_repo diff; two_file_changes; run diff_patch 'git diff'; }
t_diff_stat() { new_repo diff; two_file_changes; run diff_stat 'git diff --stat'; }
t_diff_name_only() { new_repo diff; two_file_changes; run diff_name_only 'git diff --name-only'; }
t_diff_name_status() {
    new_repo diff
    two_file_changes
    git mv src/parser.c src/parse.c
    git add -A
    run diff_name_status 'git diff --cached --name-status'
}
# Two changes 25 lines apart in one file, shown with ten lines of context.
t_diff_long_context() {
    new_repo diff
    set_line src/main.c 8 'int main_8(void) { return 80; }'
    set_line src/main.c 33 'int main_33(void) { return 330; }'
    run diff_long_context 'git diff -U10'
}
t_diff_two_files() { new_repo diff; two_file_changes; run diff_two_files 'git diff -U5'; }
t_diff_crlf() {
    new_repo diff
    local i
    for ((i = 1; i <= 16; i++)); do printf 'line %d of a file written with CRLF line ends\r\n' "$i"; done >dos.txt
    commit "Add a file with CRLF line ends"
    sed -i '8s/line 8 of/LINE 8 OF/' dos.txt
    run diff_crlf 'git diff -U6'
}
t_diff_binary() {
    new_repo diff
    printf '\x89PNG\r\n\x1a\n\x00\x00\x00\x0dIHDR' >logo.png
    commit "Add the logo"
    printf '\x89PNG\r\n\x1a\n\x00\x00\x00\x0dIHDX' >logo.png
    set_line src/util.c 8 'int util_8(void) { return 88; }'
    run diff_binary 'git diff'
}
# A change ten lines before the end of a file that has no final newline: the marker follows
# the last context line.
t_diff_no_newline() {
    new_repo diff
    numbered tail.c 30 tail
    truncate -s -1 tail.c
    commit "Add a file without a final newline"
    set_line tail.c 20 'int tail_20(void) { return 200; }'
    run diff_no_newline 'git diff -U10'
}
# The diff program itself, not git: "---" and "+++" lines without a/ and b/.
t_diff_plain_u() {
    mkdir -p "$WORK/plain"
    cd "$WORK/plain"
    numbered old.c 14 plain
    numbered new.c 14 plain
    set_line new.c 3 'int plain_3(void) { return 30; }'
    set_line new.c 12 'int plain_12(void) { return 120; }'
    touch -d '2024-01-15 10:00:00' old.c new.c
    run diff_plain_u 'diff -u old.c new.c'
}
# A diff under 2048 bytes and one of about 20 KB, modified files only, long context.
t_diff_small_u10() {
    new_repo diff
    set_line src/main.c 3 'int main_3(void) { return 30; }'
    set_line src/main.c 35 'int main_35(void) { return 350; }'
    run diff_small_u10 'git diff -U10'
}
t_diff_large_u10() {
    new_repo diff
    local f i
    for f in alpha beta gamma delta epsilon zeta; do numbered "src/$f.c" 120 "$f"; done
    commit "Add six modules"
    for f in alpha beta gamma delta epsilon zeta; do
        for i in 10 45 80 115; do set_line "src/$f.c" $i "int ${f}_$i(void) { return -$i; }"; done
    done
    run diff_large_u10 'git diff -U10'
}

# A Subversion diff, which the git diff plugin must leave alone (needs svn; skipped without it).
t_svn_diff() {
    command -v svnadmin >/dev/null || return 0
    mkdir -p "$WORK/svn"
    cd "$WORK/svn"
    svnadmin create repo
    svn checkout -q "file://$WORK/svn/repo" wc
    cd wc
    numbered main.c 12 svn
    svn add -q main.c
    svn commit -q -m "Add main.c"
    set_line main.c 6 'int svn_6(void) { return 60; }'
    run svn_diff 'svn diff'
}

# ---- log ----------------------------------------------------------------------------------

# A history with a merge commit, a tag and a branch that is not merged.
merged_history() {
    git switch -q -c feature
    numbered src/feature.c 4 feature
    commit "Add feature module"
    set_line src/feature.c 2 'int feature_2(void) { return 20; }'
    commit "Tune feature_2

The second line of this message explains why."
    git switch -q main
    set_line README.md 3 'A small program, documented.'
    commit "Document the program"
    tick
    git merge -q --no-ff -m "Merge branch 'feature'" feature
    git tag -a stable -m "Stable release"
    git push -q origin main 2>/dev/null
    set_line src/util.c 4 'int util_4(void) { return 44; }'
    commit "- Tune util_4
+ keep util_5 as it is"
}

t_log_full() { new_repo log; merged_history; run log_full 'git log'; }
t_log_stat() { new_repo log; merged_history; run log_stat 'git log --stat -4'; }
t_log_patch() { new_repo log; merged_history; run log_patch 'git log -p -3'; }
t_log_oneline() { new_repo log; merged_history; run log_oneline 'git log --oneline'; }
t_log_graph() { new_repo log; merged_history; run log_graph 'git log --graph --oneline --all'; }
t_log_graph_full() { new_repo log; merged_history; run log_graph_full 'git log --graph -5'; }
t_log_decorate() { new_repo log; merged_history; run log_decorate 'git log --decorate -3'; }
t_log_merges() { new_repo log; merged_history; run log_merges 'git log --merges'; }
# A diff followed by the next commit, whose message of several lines is indented like context.
t_log_patch_message() {
    new_repo log
    set_line src/util.c 4 'int util_4(void) { return 44; }'
    commit "Cache the parser tables

The tables were rebuilt for every file of a run.
Build them once and hand them to each parser.
A run over the sample project takes half the time."
    set_line src/util.c 9 'int util_9(void) { return 99; }'
    commit "Return 99 from util_9"
    run log_patch_message 'git log -p -2'
}
t_reflog() {
    new_repo log
    merged_history
    git checkout -q feature
    git checkout -q main
    run reflog 'git reflog'
}
t_shortlog() { new_repo log; merged_history; run shortlog 'git shortlog HEAD'; }
t_shortlog_s() { new_repo log; merged_history; run shortlog_s 'git shortlog -s HEAD'; }

# ---- rm, tag, remote, merge, rebase -------------------------------------------------------

t_rm() { new_repo rm; run rm 'git rm src/util.c docs/guide.md'; }
t_tag_l() {
    new_repo tag
    git tag v1.0 HEAD~2
    git tag v1.1 HEAD~1
    git tag -a stable -m "Stable release"
    run tag_l 'git tag -l'
}
t_remote_v() {
    new_repo remote
    git remote add upstream https://git.example.com/team/app.git
    run remote_v 'git remote -v'
}
t_merge_conflict() { new_repo merge; conflicting_branches; run merge_conflict 'git merge topic'; }
t_merge_fast_forward() {
    new_repo merge
    git switch -q -c topic
    numbered src/extra.c 3 extra
    commit "Add extra module"
    git switch -q main
    run merge_fast_forward 'git merge topic'
}
t_rebase() {
    new_repo rebase
    git switch -q -c topic
    numbered src/extra.c 3 extra
    commit "Add extra module"
    git switch -q main
    set_line README.md 3 'A small program, rebased.'
    commit "Reword the readme"
    git switch -q topic
    run rebase 'git rebase main'
}
t_rebase_conflict() {
    new_repo rebase
    conflicting_branches
    git switch -q topic
    run rebase_conflict 'git rebase main'
}

# ---- fetch, push, pull --------------------------------------------------------------------

# A second clone pushes a commit to main, a new branch and a new tag.
remote_moves_on() {
    git clone -q ../remote.git ../other 2>/dev/null
    (
        cd ../other
        set_line src/util.c 6 'int util_6(void) { return 66; }'
        commit "Tune util_6 elsewhere"
        git push -q origin main 2>/dev/null
        git switch -q -c dev
        printf 'dev\n' >DEV
        commit "Start dev"
        git push -q origin dev 2>/dev/null
        git tag v2.0
        git push -q origin v2.0 2>/dev/null
    )
}

t_fetch() { new_repo fetch; remote_moves_on; run fetch 'git fetch --progress origin'; }
t_push() {
    new_repo push
    set_line src/util.c 8 'int util_8(void) { return 88; }'
    commit "Tune util_8"
    run push 'git push --progress origin main'
}
t_push_new_branch() {
    new_repo push
    git switch -q -c topic
    numbered src/extra.c 3 extra
    commit "Add extra module"
    run push_new_branch 'git push origin topic'
}
t_push_rejected() {
    new_repo push
    remote_moves_on
    set_line src/util.c 9 'int util_9(void) { return 99; }'
    commit "Tune util_9"
    run push_rejected 'git push origin main'
}
t_push_up_to_date() { new_repo push; run push_up_to_date 'git push origin main'; }
t_pull() { new_repo pull; remote_moves_on; run pull 'git pull origin main'; }

# ---- reset, restore, switch, bisect -------------------------------------------------------

t_reset() {
    new_repo reset
    set_line src/main.c 2 'int main_2(void) { return 22; }'
    git add src/main.c
    run reset 'git reset HEAD~1'
}
t_reset_hard() { new_repo reset; run reset_hard 'git reset --hard HEAD~1'; }
t_restore() {
    new_repo restore
    set_line src/main.c 2 'int main_2(void) { return 22; }'
    run restore 'git restore src/main.c'
}
t_restore_missing() { new_repo restore; run restore_missing 'git restore src/missing.c'; }
t_switch_c() { new_repo switch; run switch_c 'git switch -c feature'; }
t_switch_back() {
    new_repo switch
    git checkout -q --detach HEAD~1
    run switch_back 'git switch main'
}

# Eight more commits on main; the sixth of them "breaks" the build.
bisect_history() {
    local i
    for i in 1 2 3 4 5 6 7 8; do
        printf 'step %d\n' "$i" >>CHANGES
        commit "Step $i"
    done
}
t_bisect() {
    new_repo bisect
    bisect_history
    run bisect 'git bisect start HEAD HEAD~8'
}
t_bisect_done() {
    new_repo bisect
    bisect_history
    git bisect start HEAD HEAD~8 >/dev/null
    git bisect good >/dev/null  # step 4
    git bisect bad >/dev/null   # step 6
    run bisect_done 'git bisect good'
}

# ---- clean, submodule, cherry-pick --------------------------------------------------------

# An untracked file and an untracked directory.
untracked_files() {
    printf 'x\n' >notes.txt
    mkdir -p build
    printf 'o\n' >build/app.o
}
t_clean_n() { new_repo clean; untracked_files; run clean_n 'git clean -n -d'; }
t_clean_f() { new_repo clean; untracked_files; run clean_f 'git clean -f -d'; }

# A library repository added to the app as submodule lib/x, with three commits after it.
library_submodule() {
    git init -q -b main ../lib
    (
        cd ../lib
        numbered x.c 3 lib
        commit "Start the library"
    )
    git clone -q --bare ../lib ../lib.git
    git -c protocol.file.allow=always submodule add -q ../lib.git lib/x >/dev/null 2>&1
    commit "Add the library"
    git push -q origin main 2>/dev/null
}
t_submodule_update() {
    new_repo submodule
    library_submodule
    git clone -q ../remote.git ../fresh 2>/dev/null
    cd ../fresh
    run submodule_update 'git -c protocol.file.allow=always submodule update --init'
}
t_submodule_summary() {
    new_repo submodule
    library_submodule
    (
        cd lib/x
        local i
        for i in 1 2 3 4 5 6 7; do
            printf 'change %d\n' "$i" >>x.c
            commit "Library change $i"
        done
    )
    run submodule_summary 'git submodule summary'
}
t_cherry_pick() {
    new_repo cherry
    git switch -q -c topic
    numbered src/extra.c 3 extra
    commit "Add extra module"
    git switch -q main
    run cherry_pick 'git cherry-pick topic'
}
t_cherry_pick_conflict() {
    new_repo cherry
    conflicting_branches
    run cherry_pick_conflict 'git cherry-pick topic'
}

# ---- revert, branch, checkout -------------------------------------------------------------

t_revert() { new_repo revert; run revert 'git revert --no-edit HEAD'; }
t_branch_vv() {
    new_repo branch
    git branch topic HEAD~1
    git switch -q -c feature
    numbered src/extra.c 3 extra
    commit "Add extra module"
    git push -q -u origin feature 2>/dev/null
    set_line src/extra.c 2 'int extra_2(void) { return 20; }'
    commit "Tune extra_2"
    git switch -q main
    run branch_vv 'git branch -vv'
}
t_checkout_detached() { new_repo checkout; run checkout_detached 'git checkout HEAD~1'; }
t_checkout_branch() {
    new_repo checkout
    git branch topic
    set_line src/main.c 2 'int main_2(void) { return 22; }'
    run checkout_branch 'git checkout topic'
}
t_checkout_previous() {
    new_repo checkout
    git checkout -q --detach HEAD~2
    run checkout_previous 'git checkout main'
}

# ---- stash, commit ------------------------------------------------------------------------

t_stash_pop() {
    new_repo stash
    set_line src/main.c 2 'int main_2(void) { return 22; }'
    tick
    git stash -q
    run stash_pop 'git stash pop'
}
# A pop whose stash conflicts with a commit made after it: git keeps the stash entry.
t_stash_pop_conflict() {
    new_repo stash
    set_line src/main.c 2 'int main_2(void) { return 22; }'
    tick
    git stash -q
    set_line src/main.c 2 'int main_2(void) { return 23; }'
    commit "Return 23 from main_2"
    run stash_pop_conflict 'git stash pop'
}
# A directory the user may not read: git warns and goes on. Root reads every directory, so git
# runs as the user nobody here, in a work tree that user owns.
t_status_unreadable() {
    new_repo status_unreadable
    mkdir secret
    printf 'key\n' >secret/key.txt
    chown -R nobody "$WORK/status_unreadable"
    chmod 000 secret
    git() { setpriv --reuid=nobody --regid=nogroup --clear-groups /usr/bin/git "$@"; }
    run status_unreadable 'git status'
    unset -f git
}
t_commit() {
    new_repo commit
    set_line src/main.c 2 'int main_2(void) { return 22; }'
    numbered src/extra.c 3 extra
    git add -A
    run commit 'git commit -m "Tune main_2 and add extra"'
}

# ---- Gerrit and repo: git behind a hosting tool's command line ----------------------------

# hosting TOOL NAME 'COMMAND LINE': like run, but writes ../TOOL/NAME.txt.
hosting() {
    tick
    transcript "../$1/$2.txt" "$3"
}

# gerrit push [REMOTE]: HEAD pushed as the review branch review/main; gerrit checkout BRANCH.
gerrit() {
    case "$1" in
        push) git push "${2:-origin}" HEAD:refs/heads/review/main ;;
        checkout) git switch "$2" ;;
    esac
}

t_gerrit_push() {
    new_repo gerrit
    set_line src/util.c 8 'int util_8(void) { return 88; }'
    commit "Tune util_8"
    hosting gerrit push 'gerrit push'
}
t_gerrit_push_no_remote() { new_repo gerrit; hosting gerrit push_no_remote 'gerrit push nowhere'; }
t_gerrit_push_rejected() {
    new_repo gerrit
    git push -q origin main:review/main 2>/dev/null
    git clone -q ../remote.git ../other 2>/dev/null
    (
        cd ../other
        git switch -q review/main
        set_line src/util.c 6 'int util_6(void) { return 66; }'
        commit "Tune util_6 elsewhere"
        git push -q origin review/main 2>/dev/null
    )
    set_line src/util.c 9 'int util_9(void) { return 99; }'
    commit "Tune util_9"
    hosting gerrit push_rejected 'gerrit push'
}
t_gerrit_checkout() {
    new_repo gerrit
    git push -q origin main:feature 2>/dev/null
    git branch -q --track feature origin/feature
    hosting gerrit checkout 'gerrit checkout feature'
}
t_gerrit_checkout_missing() { new_repo gerrit; hosting gerrit checkout_missing 'gerrit checkout nowhere'; }

# repo diff: each project's diff under a "project <path>/" line, as repo prints it; DIFF is the
# git command that makes the diff.
DIFF='git diff'
repo() {
    local project
    for project in db/schema tools; do
        printf 'project %s/\n' "$project"
        (cd "$project" && $DIFF)
    done
}

# Two projects with a change each; in db/schema a removed SQL comment line "-- ...", which the
# diff prints "--- ...".
repo_projects() {
    CLOCK=1705311000
    rm -rf "${WORK:?}/repo"
    mkdir -p "$WORK/repo"
    cd "$WORK/repo"
    git init -q -b main db/schema
    git init -q -b main tools
    printf -- '-- accounts\ncreate table account (id int);\n-- keep in step with the loader\ncreate index account_id on account (id);\n' \
        >db/schema/schema.sql
    printf 'run() {\n    load --all\n}\n' >tools/load.sh
    (cd db/schema && commit "First schema")
    (cd tools && commit "First loader")
    printf -- '-- accounts\ncreate table account (id int, name text);\n-- loaded by tools/load.sh\ncreate index account_id on account (id);\n' \
        >db/schema/schema.sql
    printf 'run() {\n    load --all --strict\n}\n' >tools/load.sh
}
t_repo_diff() { repo_projects; hosting repo diff 'repo diff'; }
t_repo_diff_color() { repo_projects; DIFF='git -c color.ui=always diff' hosting repo diff_color 'repo diff'; }

# ---- show, blame, stash, long listings, worktrees, grep, help ------------------------------

t_show() { new_repo show; run show 'git show HEAD'; }
t_show_stat() { new_repo show; run show_stat 'git show --stat HEAD~1'; }
t_blame() { new_repo blame; run blame 'git blame src/parser.c'; }
t_stash_save() {
    new_repo stash
    set_line src/main.c 2 'int main_2(void) { return 22; }'
    run stash_save 'git stash'
}
t_stash_show() {
    new_repo stash
    set_line src/main.c 2 'int main_2(void) { return 22; }'
    tick
    git stash -q
    run stash_show 'git stash show'
}
t_stash_list() {
    new_repo stash
    set_line src/main.c 2 'int main_2(void) { return 22; }'
    tick
    git stash -q
    set_line src/util.c 3 'int util_3(void) { return 33; }'
    tick
    git stash push -q -m "Try a faster util_3"
    run stash_list 'git stash list'
}
# 21 reflog entries: the three commits, the push-free checkouts back and forth.
t_reflog_long() {
    new_repo reflog
    git branch -q topic
    local i
    for ((i = 0; i < 9; i++)); do
        git checkout -q topic
        git checkout -q main
    done
    run reflog_long 'git reflog'
}
# Eleven commit lines under the graph, messages and decorations holding slashes.
t_log_graph_long() {
    new_repo log
    merged_history
    local i
    for ((i = 1; i <= 5; i++)); do
        printf 'step %d\n' "$i" >>docs/guide.md
        commit "Note step $i in docs/guide.md"
    done
    run log_graph_long 'git log --graph --oneline --decorate'
}
# The same history with full commit headers: thirteen commits, the last without a graph column.
t_log_graph_full_long() {
    new_repo log
    merged_history
    local i
    for ((i = 1; i <= 5; i++)); do
        printf 'step %d\n' "$i" >>docs/guide.md
        commit "Note step $i in docs/guide.md"
    done
    run log_graph_full_long 'git log --graph --decorate'
}
t_rebase_todo() {
    new_repo rebase
    printf 'one\n' >docs/one.md
    commit "Add docs/one.md"
    printf 'two\n' >docs/two.md
    commit "Add docs/two.md"
    export GIT_SEQUENCE_EDITOR=cat
    run rebase_todo 'git rebase -i HEAD~2'
}
t_worktree_list() {
    new_repo worktree
    git worktree add -q ../app-feature -b feature
    git worktree add -q ../app-hotfix -b hotfix
    run worktree_list 'git worktree list'
}
t_grep() { new_repo grep; run grep 'git grep --break --heading -n "return 1[0-9]"'; }
# Five changed paths under src/, the status compactor's tree case.
t_status_tree() {
    new_repo status_tree
    set_line src/main.c 2 'int main_2(void) { return 22; }'
    set_line src/util.c 2 'int util_2(void) { return 22; }'
    set_line src/parser.c 2 'int parse_2(void) { return 22; }'
    numbered src/lib/io.c 3 io
    numbered src/lib/net.c 3 net
    git add src/lib
    run status_tree 'git status'
}
# Eight commits under one deep directory: the paths recur often enough for a legend.
t_log_stat_deep() {
    new_repo log_stat_deep
    local i
    for ((i = 1; i <= 8; i++)); do
        numbered "src/engine/render/pass_$i.c" 3 "pass$i"
        numbered "src/engine/render/pass_$((i + 10)).c" 2 "pass$((i + 10))"
        commit "Add render passes $i and $((i + 10))"
    done
    run log_stat_deep 'git log --stat -4'
}
t_help() { new_repo help; run help 'git help'; }

# ---- main ---------------------------------------------------------------------------------

fixture_workdir git
WORK=$PWD
git config --global init.defaultBranch main
git config --global pull.rebase false
git config --global core.autocrlf false

if [ $# -eq 0 ]; then
    set -- $(declare -F | awk '$3 ~ /^t_/ { sub(/^t_/, "", $3); print $3 }')
fi
trap 'echo "make_fixtures.sh: $name failed at line $LINENO" >&2' ERR
for name in "$@"; do
    (t_"$name")
done
