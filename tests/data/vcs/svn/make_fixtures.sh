#!/usr/bin/env bash
# Subversion transcripts, from Debian's subversion package: a repository made with
# `svnadmin create` and used through file:// URLs, two working copies of trunk (alice's and
# bob's) and a branch. Commit dates are fixed afterwards through the svn:date revision property,
# the repository UUID through `svnadmin setuuid`.
. "$(dirname "$0")/../transcript.sh"
fixture_workdir svn

ROOT=/tmp/brevora-vcs-fixtures/svn
URL=file://$ROOT/repo
REVISION_DATES=(
    ""
    2024-01-15T09:00:00.000000Z 2024-01-15T10:30:00.000000Z 2024-01-16T14:05:00.000000Z
    2024-01-17T08:45:00.000000Z 2024-01-18T16:20:00.000000Z 2024-01-19T11:10:00.000000Z
    2024-01-20T13:00:00.000000Z 2024-01-21T15:40:00.000000Z 2024-01-22T09:15:00.000000Z
)

svnadmin create repo
svnadmin setuuid repo 2f1c0a3e-5b7d-4c19-9e2a-6d8f4b0c1a57
printf '#!/bin/sh\nexit 0\n' > repo/hooks/pre-revprop-change
chmod +x repo/hooks/pre-revprop-change

# Gives the youngest revision its fixed date.
date_youngest() {
    local rev
    rev=$(svnlook youngest "$ROOT/repo")
    svn propset -q --revprop -r "$rev" svn:date "${REVISION_DATES[$rev]}" "$URL"
}

svn mkdir -q -m "Create the layout" "$URL/trunk" "$URL/branches" --username alice
date_youngest

svn checkout -q "$URL/trunk" wc --username alice
cd wc
mkdir src docs
for i in $(seq 1 24); do printf 'int line_%02d = %d;\n' "$i" "$i"; done > src/a.c
printf 'int helper(void) { return 0; }\n' > src/b.c
printf '# Notes\n\nHow to build.\n' > README.md
printf 'Guide\n' > docs/guide.txt
svn add -q src docs README.md
svn commit -q -m "Add the sources" --username alice
date_youngest

# bob rewrites part of a.c from his own working copy.
svn checkout -q "$URL/trunk" "$ROOT/wc-bob" --username bob
sed -i 's/^int line_0\([1-9]\) = \(.*\);/int line_0\1 = \2 * 2;/' "$ROOT/wc-bob/src/a.c"
(cd "$ROOT/wc-bob" && svn commit -q -m "Double the first values" --username bob)
date_youngest
svn update -q

svn copy -q -m "Branch for the feature" "$URL/trunk" "$URL/branches/feature" --username alice
date_youngest

# A commit that sends, adds and deletes.
printf 'int helper(void) { return 1; }\n' > src/b.c
printf 'int extra(void) { return 2; }\n' > src/c.c
svn add -q src/c.c
svn delete -q docs/guide.txt
transcript commit.txt 'svn commit -m "Fix the helper" --username alice'
date_youngest

# Properties, and a diff with a text and a property change.
svn update -q
svn propset -q svn:ignore "$(printf '*.o\n*.tmp')" .
svn propset -q owner alice src/a.c
svn commit -q -m "Set properties" --username alice
date_youngest
sed -i 's/^int line_12 = 12;/int line_12 = 120;/' src/a.c
svn propset -q owner bob src/a.c
transcript diff_props.txt 'svn diff'
transcript proplist.txt 'svn proplist -v . src/a.c'
svn revert -q -R .

svn update -q
printf 'changed\n' >> README.md
printf 'scratch\n' > notes.tmp
printf 'draft\n' > draft.txt
printf 'todo\n' > scratch.txt
svn add -q draft.txt
svn propset -q owner carol src/b.c
transcript status.txt 'svn status'
transcript revert.txt 'svn revert -R .'
rm -f draft.txt notes.tmp scratch.txt

# bob changes line 20 on trunk; alice changes the same line locally: update conflicts.
sed -i 's/^int line_20 = 20;/int line_20 = 2000;/' "$ROOT/wc-bob/src/a.c"
(cd "$ROOT/wc-bob" && svn update -q && svn commit -q -m "Raise line 20" --username bob)
date_youngest
sed -i 's/^int line_20 = 20;/int line_20 = 21;/' src/a.c
transcript update_conflict.txt 'svn update'
transcript resolve.txt 'svn resolve --accept working src/a.c'
svn revert -q src/a.c
svn update -q

transcript blame.txt 'svn blame src/a.c'
transcript log.txt 'svn log -v'
transcript info.txt 'svn info . src'
# svn writes the attributes of an XML element in hash order, which changes from run to run: the
# transcript is taken again until they come as path, revision, kind in both entries.
for attempt in $(seq 1 100); do
    transcript info_xml.txt 'svn info --xml . src'
    tr -d '\n' < "$FIXTURE_DIR/info_xml.txt" |
        grep -q '<entry   path="\."   revision="[0-9]*"   kind="dir">.*<entry   path="src"   revision="[0-9]*"   kind="dir">' && break
done
transcript list.txt "svn list -v $URL/trunk/src"
transcript lock.txt 'svn lock -m "Editing" src/a.c src/b.c --username alice'
transcript lock_held.txt 'svn lock src/a.c --username bob'
transcript unlock.txt 'svn unlock src/a.c src/b.c --username alice'
transcript export.txt "svn export $URL/trunk $ROOT/exported"
transcript cleanup.txt 'svn cleanup'

# The branch gets its own change to line 20, then merges trunk.
cd "$ROOT"
svn checkout -q "$URL/branches/feature" wc-feature --username alice
cd wc-feature
sed -i 's/^int line_20 = 20;/int line_20 = 20000;/' src/a.c
printf 'int feature(void) { return 3; }\n' > src/feature.c
svn add -q src/feature.c
svn commit -q -m "Feature work" --username alice
date_youngest
svn update -q
transcript merge_conflict.txt "svn merge $URL/trunk"
svn revert -q -R .

# A switch to trunk and back, and a relocation after the repository moved.
cd "$ROOT/wc"
transcript switch.txt "svn switch $URL/branches/feature"
mv "$ROOT/repo" "$ROOT/repo-moved"
transcript relocate.txt "svn relocate $URL file://$ROOT/repo-moved"
