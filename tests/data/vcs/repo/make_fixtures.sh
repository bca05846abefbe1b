#!/usr/bin/env bash
# repo transcripts: what `repo diff` prints over two projects (repo, which Debian does not
# package, runs git diff in each project under a "project <path>/" line), from Debian's git,
# headed by the repo command line. The shell function `repo` below does the same.
. "$(dirname "$0")/../transcript.sh"
fixture_workdir repo
export GIT_AUTHOR_NAME='Ada Dev' GIT_AUTHOR_EMAIL=ada@example.com GIT_AUTHOR_DATE='2024-01-15T10:30:00Z'
export GIT_COMMITTER_NAME='Ada Dev' GIT_COMMITTER_EMAIL=ada@example.com GIT_COMMITTER_DATE='2024-01-15T10:30:00Z'
export GIT_CONFIG_NOSYSTEM=1

# repo diff: every project's diff under its name; DIFF is the git diff command to run.
DIFF='git diff'
repo() {
    for project in db/schema tools; do
        printf 'project %s/\n' "$project"
        (cd "$project" && $DIFF)
    done
}

for project in db/schema tools; do
    git init -q -b main "$project"
done
printf -- '-- accounts\ncreate table account (id int);\n-- keep in step with the loader\ncreate index account_id on account (id);\n' \
    > db/schema/schema.sql
printf 'run() {\n    load --all\n}\n' > tools/load.sh
for project in db/schema tools; do
    (cd "$project" && git add . && git commit -q -m 'First version')
done
printf -- '-- accounts\ncreate table account (id int, name text);\n-- loaded by tools/load.sh\ncreate index account_id on account (id);\n' \
    > db/schema/schema.sql
printf 'run() {\n    load --all --strict\n}\n' > tools/load.sh

transcript diff.txt 'repo diff'
DIFF='git -c color.ui=always diff'
transcript diff_color.txt 'repo diff'
