#!/usr/bin/env bash
# Gerrit transcripts: what git prints for the pushes and checkouts of Gerrit's command-line tool
# (which Debian does not package), from Debian's git, headed by the Gerrit command line. The
# shell function `gerrit` below runs the git command behind each Gerrit command, against a
# local bare repository.
. "$(dirname "$0")/../transcript.sh"
fixture_workdir gerrit
export GIT_AUTHOR_NAME='Ada Dev' GIT_AUTHOR_EMAIL=ada@example.com GIT_AUTHOR_DATE='2024-01-15T10:30:00Z'
export GIT_COMMITTER_NAME='Ada Dev' GIT_COMMITTER_EMAIL=ada@example.com GIT_COMMITTER_DATE='2024-01-15T10:30:00Z'
export GIT_CONFIG_NOSYSTEM=1

# gerrit push [REMOTE]: the change on HEAD pushed as a new review branch; gerrit checkout BRANCH.
gerrit() {
    case "$1" in
        push) git push "${2:-origin}" HEAD:refs/heads/review/main ;;
        checkout) git switch "$2" ;;
    esac
}

git init -q --bare remote.git
git clone -q remote.git work 2>/dev/null
cd work
git switch -q -c main
printf 'select 1;\n' > query.sql
git add query.sql
git commit -q -m 'First query'
git push -q origin main
git push -q origin main:feature

printf 'select 2;\n' >> query.sql
git commit -q -am 'Second query'
transcript push.txt 'gerrit push'
transcript push_no_remote.txt 'gerrit push nowhere'

# The review branch moves on elsewhere; this clone's push is then rejected.
git clone -q ../remote.git ../other 2>/dev/null
(cd ../other && git switch -q review/main && printf 'select 3;\n' >> query.sql && git commit -q -am 'Third query' &&
    git push -q origin review/main)
transcript push_rejected.txt 'gerrit push'

git branch -q --track feature origin/feature
transcript checkout.txt 'gerrit checkout feature'
transcript checkout_missing.txt 'gerrit checkout nowhere'
