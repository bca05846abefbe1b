// The VCS router's line summaries, size normalisation and diff revision lines: every rule
// family of the summariser on tables of cases, the chain's order, the dispatch against the
// plain ordered chain, real transcripts, and hostile input.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/utils/arena.hpp"
#include "core/utils/lines.hpp"
#include "core/utils/utf8.hpp"
#include "fixtures.hpp"
#include "linear_growth.hpp"
#include "plugins/vcs_plugin/summary_rules/summary_chain.hpp"
#include "plugins/vcs_plugin/vcs_command_summary.hpp"
#include "plugins/vcs_plugin/vcs_revision_lines.hpp"
#include "plugins/vcs_plugin/vcs_size_normalize.hpp"
#include "plugins/vcs_plugin/vcs_text_compact.hpp"
#include "route_test_support.hpp"
#include "test_support.hpp"

namespace brevora {
namespace {

using testing_support::read_fixture;
using testing_support::repeated;
using testing_support::ScopedRouteTable;
using testing_support::grows_linearly;

// The result of the first rule of the chain that takes the line, trying every rule in order
// (no dispatch and no echoed-command guard); the line itself when none does.
std::string chain_summary(std::string_view line) {
    // Order decides: the first rule that returns a value ends the search, even when that value
    // equals the line. Such a rule shields the line from those after it.
    for (const VcsSummaryRule& rule : vcs_summary_chain()) {
        // The string lives inside the optional, so a plain return would copy it; the explicit move
        // avoids that.
        if (std::optional<std::string> summary = rule(line)) return std::move(*summary);
    }
    return std::string(line);
}

// The name of the family whose rule takes the line first; empty when none does.
std::string_view taking_family(std::string_view line) {
    for (const VcsSummaryFamily& family : vcs_summary_families()) {
        for (const VcsSummaryRule& rule : family.rules()) {
            // A rule takes a line by returning a value, and an empty string is a value too. Lines
            // that are meant to be dropped are therefore credited to their family.
            if (rule(line)) return family.name;
        }
    }
    return {};
}

// Both members are views of string literals, which live as long as the program. The size tests use
// the same pair for a text and its normalised form, so "line" may hold several lines there.
struct SummaryCase {
    std::string_view line;
    std::string_view summary;
};

// Goes through chain_summary, so the guard for echoed commands plays no part. A line expected to
// equal itself was either refused by every rule or taken by one that found nothing shorter.
void expect_chain(std::initializer_list<SummaryCase> cases) {
    for (const SummaryCase& c : cases) EXPECT_EQ(chain_summary(c.line), c.summary) << c.line;
}

// ---- The rule families, as the chain gives them to a line no command guard stops ----------

TEST(VcsLineSummary, HostingCommandsAndFields) {
    // Each host shortens its own set of options: "--description" becomes "-d" for glab but stays
    // for gh, and "--target-branch" becomes "-b" only for glab mr. Replacement is by text and
    // touches the first match only, so "--title --title x" gives "-t --title x" and "--yes-really"
    // gives "-y-really". An option at the end of the line or followed by "=" is left alone. The
    // "Public:" rows need the whole line, so a trailing blank prevents the match.
    expect_chain({
        {"gh pr create --title Fix --body Details --base main", "gh pr create -t Fix -b Details --base main"},
        {"gh pr create --title X --description Y --target-branch main --body Z",
         "gh pr create -t X --description Y --target-branch main -b Z"},
        {"glab mr create --title X --description Y --target-branch main", "glab mr create -t X -d Y -b main"},
        {"glab issue create --title X --description Y --body Z", "glab issue create -t X -d Y --body Z"},
        {"bitbucket pr create --title X --description Y --target-branch main --body Z",
         "bitbucket pr create -t X -d Y --target-branch main --body Z"},
        {"az repos create --name foo --project bar --yes", "az repos create -n foo -p bar --yes"},
        {"az repos create --source-control git", "az repos create -s git"},
        {"az repos delete --id 123 --project P --yes", "az repos del --id 123 -p P -y"},
        {"az repos delete --yes-really", "az repos del -y-really"},
        {"az repos delete az repos delete x", "az repos del az repos delete x"},
        {"gh issue create --title X", "gh issue create -t X"},
        {"gh issue create --title", "gh issue create --title"},
        {"gh pr create --title=x", "gh pr create --title=x"},
        {"gh pr create --title --title x", "gh pr create -t --title x"},
        {"Labels: crash, ui", "labels:crash, ui"},
        {"Assignees: jdoe", "asg:jdoe"},
        {"Author: jdoe", "au:jdoe"},
        {"State: OPEN", "st:OPEN"},
        {"Description: fix it", "desc:fix it"},
        {"Files: 3", "files:3"},
        {"issue #12", "i#12"},
        {"URL: x", "url x"},
        {"Source: x", "src x"},
        {"Created: 2024-01-15", "created:2024-01-15"},
        {"Modified files: a.c", "M a.c"},
        {"Public: false", "public:n"},
        {"Public: true", "public:y"},
        {"Public: true ", "Public: true "},
    });
}

// Several families that key on punctuation are tested together: the braces of a reflog entry, the
// mark before a hosting message, the bracketed state of a project line and the date of a history
// line.
TEST(VcsLineSummary, ReflogHostingResultsRepoAndHistory) {
    // A checkout is split at the first " to ", so "a to b to c" gives "a->b to c". A merge is
    // shortened only when it names its target with "into". Hosting messages need a mark or blanks
    // in front: "✓ Created pull request #12" changes, the bare sentence does not, and a letter or
    // digit before it is no mark. History lines lose their seconds, 10:30:45 becoming 10:30, but
    // only with a slashed date as the second word.
    expect_chain({
        {"HEAD@{0}: checkout: moving from main to feature/x", "HEAD@{0}: co main->feature/x"},
        {"HEAD@{x}: checkout: moving from a to b to c", "HEAD@{x}: co a->b to c"},
        {"HEAD@{1}: commit (merge): Merge branch 'dev' into main", "HEAD@{1}: merge dev->main"},
        {"HEAD@{1}: commit (merge): Merge branch 'dev'", "HEAD@{1}: commit (merge): Merge branch 'dev'"},
        {"HEAD@{2}: commit: Fix the parser", "HEAD@{2}: c Fix the parser"},
        {"HEAD@{3}: reset: moving to HEAD~1", "HEAD@{3}: reset: moving to HEAD~1"},
        {"HEAD@{4}: commit (amend): fix", "HEAD@{4}: commit (amend): fix"},
        {"abc1234 HEAD@{0}: checkout: moving from a to b", "abc1234 HEAD@{0}: checkout: moving from a to b"},
        {"✓ Created pull request #12", "pr+ #12"},
        {"- Created pull request #12", "pr+ #12"},
        {"  Created pull request #12", "pr+ #12"},
        {"Created pull request #12", "Created pull request #12"},
        {"# Created issue 5", "# Created issue 5"},
        {"1 Created issue 5", "1 Created issue 5"},
        {"✓ Labeled as triage", "label triage"},
        {"✓ Merged pull request #12 (Fix)", "merged #12 (Fix)"},
        {"... Deleted branch x", "del-branch x"},
        {"✓ Created issue #5", "issue+ #5"},
        {"✓ Created merge request !7", "mr+ !7"},
        {"  Repository created: foo", "repo+ foo"},
        {"✓ Repository deleted: foo", "repo- foo"},
        {"  Created PR #1", "pr+ #1"},
        {"✓ Created pull request", "✓ Created pull request"},
        {"✓✓✓ é Created PR #1", "pr+ #1"},  // decoration of several characters
        {"repo status", "repo st"},
        {" - Modified: a.c", "M a.c"},
        {" - Added: a.c", "A a.c"},
        {"project frameworks/base/ branch main (clean)", "p frameworks/base@main c"},
        {"project a/ branch b (dirty)", "p a@b d"},
        {"project a branch b (dirty))", "p a@b d"},
        {"project a branch b (clean) x", "project a branch b (clean) x"},
        {"project foo branch bar", "project foo branch bar"},
        {"M 2024/01/15 10:30:45 user 'fix parser here'", "M 2024/01/15 10:30 user 'fix parser here'"},
        {"M  2024/01/15   10:30:45 user 'fix''", "M 2024/01/15 10:30 user 'fix'"},
        {"a 2024-01-15 10:30:45 b 'c'", "a 2024-01-15 10:30:45 b 'c'"},
        {"a b 2024/01/15 10:30:45 c 'd'", "a b 2024/01/15 10:30:45 c 'd'"},
    });
}

// Perforce puts the action behind the path, and the summaries bring it to the front as a letter.
// The endings must match exactly up to the last character.
TEST(VcsLineSummary, Perforce) {
    // The ending is looked for at the end of the line, so "//a.c#2 - updated - added" is an add
    // whose path keeps " - updated". A move is split at its first separator instead, which leaves
    // " - moved from c" in the source. Reasons need their closing quote or bracket but may be
    // empty. Some commands are cut as plain prefixes, so "p4 branchesX" becomes "branchesX", while
    // "p4 passwd" changes only when something follows it.
    expect_chain({
        {"Sync completed.", "sync done"},
        {"Sync completed. ", "Sync completed. "},
        {"//depot/a.c#3 - updated", "U //depot/a.c#3"},
        {"//depot/a.c#3 - added", "A //depot/a.c#3"},
        {"//depot/a.c#1 - reverted", "R //depot/a.c#1"},
        {"//depot/a.c#1 - opened for edit", "E //depot/a.c#1"},
        {"//depot/a.c#1 - added for add", "A //depot/a.c#1"},
        {"//depot/a.c#1 - deleted for delete", "D //depot/a.c#1"},
        {" - updated", "U "},
        {"//a.c#2 - updated - added", "A //a.c#2 - updated"},
        {"//depot/main/foo.c - resolved using 'theirs'", "resolved(theirs) //depot/main/foo.c"},
        {"//depot/main/foo.c - resolved using 'theirs", "//depot/main/foo.c - resolved using 'theirs"},
        {"//a.c - resolved using ''", "resolved() //a.c"},
        {"//depot/a.c - skipped (already synced)", "skip(already synced) //depot/a.c"},
        {"//a.c - skipped (x", "//a.c - skipped (x"},
        {"//depot/b.c#1 - moved from //depot/a.c#1", "mv //depot/a.c#1 -> //depot/b.c#1"},
        {"a - moved from b - moved from c", "mv b - moved from c -> a"},
        {"Tag L marked on //a/...", "tag L on //a/..."},
        {"Tag x", "Tag x"},
        {"p4 branches", "branches"},
        {"p4 branchesX", "branchesX"},
        {"p4 move a b", "mv a b"},
        {"p4 integrate //a/... //b/...", "integrate //a/... //b/..."},
        {"p4 filelog //a.c", "filelog //a.c"},
        {"p4 tag -l L //a/...", "tag -l L //a/..."},
        {"p4 passwd", "p4 passwd"},
        {"p4 passwd -O old", "passwd -O old"},
        {"Password updated.", "passwd updated"},
        {"Password updated", "Password updated"},
    });
}

// Messages of CVS begin with the command's name, as in "cvs checkout: Updating", so the longer
// message patterns have to be tried before the plain removal of "cvs ".
TEST(VcsLineSummary, CvsAndBazaar) {
    // "cvs checkout: warning: x" fits no message pattern and only loses its program name. History
    // lines drop the time when a zone follows it and shrink their runs of blanks; without the zone
    // they stay. Full stops belong to the patterns: "Committed revision 42." gives "r42", but the
    // same line without the stop or with a blank after it is untouched. An empty number is still
    // accepted and gives "r".
    expect_chain({
        {"cvs checkout mymodule", "checkout mymodule"},
        {"cvs checkout: Updating mymodule/src", "updating mymodule/src"},
        {"cvs checkout: warning: x", "checkout: warning: x"},
        {"cvs tag rel1", "tag rel1"},
        {"cvs tag: Tagging `src'", "tagging src"},
        {"cvs tag: Tagging `src", "cvs tag: Tagging `src"},
        {"cvs tag: Tagging `'", "tagging "},
        {"cvs edit file.c", "edit file.c"},
        {"cvs edit: `file.c' is already marked as being edited by jdoe", "file.c edited by jdoe"},
        {"cvs edit: `f'", "f'"},
        {"cvs unedit file.c", "unedit file.c"},
        {"You have no outstanding edits to file.c", "no edits: file.c"},
        {"cvs history -a", "history -a"},
        {"M 2024-01-15 10:30 +0000 jdoe 1.2 file.c src == ~/work", "M 2024-01-15 +0000 jdoe 1.2 file.c src == ~/work"},
        {"O  2024-01-15  10:30  +0000  jdoe", "O 2024-01-15 +0000 jdoe"},
        {"M 2024-01-15 10:30 jdoe", "M 2024-01-15 10:30 jdoe"},
        {"MM 2024-01-15 10:30 +0000 jdoe", "MM 2024-01-15 10:30 +0000 jdoe"},
        {"Checking in file.c;", "checkin file.c;"},
        {"initial version", "init"},
        {"initial revision: 1.1", "initial revision: 1.1"},
        {"bzr merge", "merge"},
        {"bzr merge ../trunk", "merge ../trunk"},
        {"bzr mergeX", "mergeX"},
        {"All changes applied successfully.", "merged ok"},
        {"All changes applied successfully. ", "All changes applied successfully. "},
        {"bzr branch ../trunk feature", "branch ../trunk feature"},
        {"Branched 42 revisions.", "branched 42 revs"},
        {"Branched 42 revision(s).", "Branched 42 revision(s)."},
        {"bzr revert a.c", "revert a.c"},
        {" reverted file.c", "R file.c"},
        {"bzr commit -m x", "commit -m x"},
        {"Committing to: /home/x/branch/", "to: /home/x/branch/"},
        {"modified file.c", "M file.c"},
        {"Committed revision 42.", "r42"},
        {"Committed revision .", "r"},
        {"Committed revision 42", "Committed revision 42"},
        {"Committed revision 7. ", "Committed revision 7. "},
        {"Pulled 3 revisions.", "pulled 3 revs"},
        {"Total 5 revisions in branch", "total 5 revs"},
        {"bzr missing ../other", "missing ../other"},
        {"These commits are missing from ../other", "missing from ../other"},
    });
}

// Whole-line and prefix rules stand side by side here, and the rows with one extra blank or letter
// show which is which.
TEST(VcsLineSummary, Fossil) {
    // "fossil stash " is left alone because that rule wants the exact line, whereas "fossil syncX"
    // loses its prefix. Every " through " of a merge becomes "..", so three revisions give
    // "rx..ry..rz". Counts are shortened part by part: "12 commits, 3 files" gives "12c,3f", and
    // the singular "1 file" is shortened after "Push:" but not after "Pull:". The change line
    // needs text after its number and loses the word "by".
    expect_chain({
        {"fossil undo", "undo"},
        {"fossil stash", "stash"},
        {"fossil stash ", "fossil stash "},
        {"Stash changes:", "stash:"},
        {"Stash changes: ", "Stash changes: "},
        {"Undo successful: 3 files", "undo: 3 files"},
        {"Undo successful:x", "Undo successful:x"},
        {"fossil merge trunk", "merge trunk"},
        {"Pulling from /srv/repo...", "pull /srv/repo"},
        {"Sync with /srv/repo.", "sync /srv/repo"},
        {"Merging differences between repository URLs", "repo-merge"},
        {"Merging r100 through r200", "merge r100..r200"},
        {"Merging rx through ry through rz", "merge rx..ry..rz"},
        {"Merging 3 files", "merge 3 files"},
        {"3 files updated, 0 files merged", "3 updated,0 merged"},
        {"12 files updated, 3 merged", "12 files updated, 3 merged"},
        {"3 files updated, 0 files merged extra", "3 files updated, 0 files merged extra"},
        {"fossil sync", "sync"},
        {"fossil sync -u", "sync -u"},
        {"fossil syncX", "syncX"},
        {"Pull: 12 commits, 3 files", "Pull: 12c,3f"},
        {"Pull: 1 commits, 1 file", "Pull: 1c,1 file"},
        {"Push: 1 commits, 1 file", "Push: 1c,1f"},
        {"Push: 10 commits, 22 files, 3 artifacts", "Push: 10c,22f,3 artifacts"},
        {"... #3 change 12345 edit on 2024/01/15 by jdoe (text) 'msg'",
         "#3 ch12345 edit on 2024/01/15 jdoe (text) 'msg'"},
        {"... #12 change abc by joe", "#12 chabc by joe"},
        {"... #3 change 12345", "... #3 change 12345"},
        {"Done.", "done"},
        {"Done. ", "Done. "},
    });
}

// Many Mercurial command rules compare the complete line, arguments included, and so leave nearly
// identical commands alone.
TEST(VcsLineSummary, MercurialLocalAndSubversionProperties) {
    // "hg copy src/file.txt dst/file.txt" is shortened while "hg copy a b" is not. A copy or move
    // is split at its first " to ", and without one it stays. Only the first " = " is closed up,
    // so "a = b = c" gives "a=b = c". A phase is read from the end of the line and shortened to
    // its letter; a second bracketed phase before it prevents the match. The count in "verified 42
    // changesets" must end the line, apart from its noun.
    expect_chain({
        {"hg copy src/file.txt dst/file.txt", "hg cp src/file.txt dst/file.txt"},
        {"hg purge", "purge"},
        {"hg paths", "paths"},
        {"hg verify", "verify"},
        {"hg config", "config"},
        {"hg move src/old.txt dst/new.txt", "hg mv src/old.txt dst/new.txt"},
        {"hg archive -t zip /tmp/project-backup.zip", "archive zip /tmp/project-backup.zip"},
        {"hg identify", "identify"},
        {"hg summarize", "summarize"},
        {"hg purge --all", "hg purge --all"},
        {"hg move a b", "hg move a b"},
        {"hg copy a b", "hg copy a b"},
        {"hg identify -n", "hg identify -n"},
        {"hg ident", "hg ident"},
        {"hg summary", "hg summary"},
        {"hg transplant 1234", "transplant 1234"},
        {"hg transplant ", "transplant "},
        {"ui.username = Joe", "ui.username=Joe"},
        {"a = b = c", "a=b = c"},
        {" = ", "="},
        {"removed: file.c", "rm file.c"},
        {"copying file.c to new.c", "cp file.c -> new.c"},
        {"copying a to b to c", "cp a -> b to c"},
        {"copying a", "copying a"},
        {"moving a", "moving a"},
        {"moving file.c to new.c", "mv file.c -> new.c"},
        {"archive created: /tmp/x.zip", "archive: /tmp/x.zip"},
        {"archive created /tmp/x.zip", "archive created /tmp/x.zip"},
        {"verified 42 changesets", "verified 42 csets"},
        {"verified changesets", "verified changesets"},
        {"verified 12 changesets, 30 files", "verified 12 changesets, 30 files"},
        {"checking changesets", "check changesets"},
        {"crosschecking files in changesets and manifests", "crosscheck files in changesets and manifests"},
        {"3:abcdef (draft)", "3:abcdef d"},
        {"3:abcdef (public)", "3:abcdef p"},
        {"x (inactive)", "x i"},
        {"3:abcdef (secret)", "3:abcdef (secret)"},
        {"x (draft) (public)", "x (draft) (public)"},
        {"Components: core, ui", "Components:core,ui"},
        {"Components: 2 revisions, x", "Components:2 revs,x"},
        {"transplanting 9fceb02", "xplant 9fceb02"},
        {"transplanted 3 revisions", "transplanted 3 revs"},
        {"transplanted 9fceb02", "transplanted 9fceb02"},
        {"svn propset svn:keywords \"Id\" a.c", "propset svn:keywords Id a.c"},
        {"property 'svn:ignore' set on '.'", "prop svn:ignore set ."},
        {"property 'a' set on b", "property 'a' set on b"},
    });
}

// Progress messages are compared as whole lines, and those that carry a path or changeset are
// matched by their beginning.
TEST(VcsLineSummary, MercurialRemoteAndHistory) {
    // One more character, such as a full stop or a trailing blank, is enough to leave a fixed
    // message unchanged. "merging with 1234" is shortened but "merging file.c" is not, since only
    // the first has the full prefix. A tag's name is trimmed inside its quotes, "'  rel2  '"
    // becoming "rel2", and an empty name or an unclosed quote is refused.
    expect_chain({
        {"cloning from /srv/repo", "clone: /srv/repo"},
        {"destination directory: repo", "dest: repo"},
        {"pulling from /srv/repo", "pull: /srv/repo"},
        {"pushing to /srv/repo", "push: /srv/repo"},
        {"requesting all changes", "requesting changes"},
        {"adding changesets", "adding csets"},
        {"searching for changes", "searching changes"},
        {"no changes found", "no changes"},
        {"committing files:", "commit files:"},
        {"Merge completed", "merge"},
        {"rollback completed", "rollback done"},
        {"requesting all changes ", "requesting all changes "},
        {"adding changesets.", "adding changesets."},
        {"no changes found!", "no changes found!"},
        {"Merge completed.", "Merge completed."},
        {"added 3 changesets with 5 changes to 4 files", "added 3 changesets with 5 changes to 4 files"},
        {"pushed 3 changesets", "pushed 3 changesets"},
        {"committed changeset 3:abcdef", "committed: 3:abcdef"},
        {"updating to changeset 3", "update: 3"},
        {"working directory now at abcdef", "wd: abcdef"},
        {"merging with 1234", "merge 1234"},
        {"merging file.c", "merging file.c"},
        {"backing out changeset 1234", "backout: 1234"},
        {"backed out changeset 1234", "backed-out: 1234"},
        {"shelved as default", "shelved:default"},
        {"tag 'rel2' added", "tag:rel2 added"},
        {"tag '  rel2  '  added ", "tag:rel2 added"},
        {"tag 'rel2'", "tag:rel2"},
        {"tag ''", "tag ''"},
        {"tag '' x", "tag '' x"},
        {"tag 'a' ", "tag 'a' "},
        {"tag 'a", "tag 'a"},
    });
}

// Subversion pads its action words with blanks up to a column, so these rules have to deal with
// the width of the gap as well as with the word.
TEST(VcsLineSummary, Subversion) {
    // An empty summary means that the line carries nothing worth keeping, as with "Updating '.':"
    // or the transmission progress. "Sending", "Adding" and "Deleting" reduce the gap to one
    // blank, so "Adding   " gives "A ", while "Importing" keeps its gap. "Importing into " is
    // recognised apart from the general "Importing". The new address after "Switched to" is
    // dropped on purpose, even when it is empty.
    expect_chain({
        {"Export complete.", "export done"},
        {"Cleanup completed.", "cleanup done"},
        {"Export complete. ", "Export complete. "},
        {"Cleanup completed.x", "Cleanup completed.x"},
        {"Updating '.':", ""},
        {"Updating \".\":", ""},
        {"Updating 'src':", "Updating 'src':"},
        {"Updating '.': ", "Updating '.': "},
        {"Switched to new URL: file:///srv/repo/branches/x", "switched"},
        {"Switched to new URL: ", "switched"},
        {"Relocated 'A' to new URL 'B'.", "relocated: A"},
        {"Relocated 'a'", "Relocated 'a'"},
        {"-- Non-conflicting: x", "ok: x"},
        {"Importing into 'x':", "import: 'x':"},
        {"Importing   x  ", "I   x  "},
        {"Sending        file.c", "M file.c"},
        {"Adding         file.c", "A file.c"},
        {"Deleting       file.c", "D file.c"},
        {"Adding   ", "A "},
        {"Deleting", "Deleting"},
        {"Transmitting file data .done", ""},
        {"Transmitting file data", ""},
        {"Transmitting file datx", "Transmitting file datx"},
    });
}

TEST(VcsLineSummary, GitMergeBranchAndBisect) {
    // A single leading blank is removed from a line without ":", which covers branch lists and
    // diff statistics, whereas a tab is kept. The closing quote of a branch is taken from the end
    // of the line, so "'X' in 'Y'" gives "X' in 'Y". When the quotes close before " in ", as in
    // "'main' in lib", the rest becomes "@ lib". An empty pair of quotes is accepted, but one lone
    // quote is not, as it cannot both open and close the name.
    expect_chain({
        {"Merge made by the 'ort' strategy.", "merge: ort"},
        {"Merge made by the 'ort' strategy", "Merge made by the 'ort' strategy"},
        {"Merge made by the '' strategy.", "merge: "},
        {"Auto-merging src/main.c", "auto:src/main.c"},
        {"Auto-merging", "Auto-merging"},
        {"* x @ y", "*x@y"},
        {"*  x  @  y ", "*x@y"},
        {"* main", "* main"},
        {"* @ y", "* @ y"},
        {"  feature/x", "feature/x"},
        {" src/a.c | 3 ++-", "src/a.c | 3 ++-"},
        {" ", ""},
        {" -x", " -x"},
        {" a:b", " a:b"},
        {"  -  x", "-  x"},
        {"\tfeature/x", "\tfeature/x"},
        {"CONFLICT (content): Merge conflict in src/main.c", "conflict(content): src/main.c"},
        {"CONFLICT (modify/delete): a.c deleted", "CONFLICT (modify/delete): a.c deleted"},
        {"Automatic merge failed; fix conflicts and then commit the result.", "merge failed: fix conflicts then commit"},
        {"Automatic merge failed; fix conflicts and then commit the result. ",
         "Automatic merge failed; fix conflicts and then commit the result. "},
        {"Switched to branch 'main'", "branch: main"},
        {"Switched to branch \"main\"", "branch: main"},
        {"Switched to branch 'main' in lib", "branch: main @ lib"},
        {"Switched to branch 'X' in 'Y'", "branch: X' in 'Y"},
        {"Switched to branch 'main", "Switched to branch 'main"},
        {"Switched to branch ''", "branch: "},
        {"Switched to branch '", "Switched to branch '"},
        {"Switched to a new branch 'feat'", "new-branch: feat"},
        {"Switched to a new branch 'feat", "Switched to a new branch 'feat"},
        {"Previous HEAD position was abc1234 Fix thing", "prev-head: abc1234 Fix thing"},
        {"git bisect start", "bisect start"},
        {"git bisect bad HEAD", "bisect bad HEAD"},
        {"git bisect good rel2", "bisect good rel2"},
        {"Bisecting: 12 revisions left to test after this (roughly 4 steps)", "bisecting: 12 revs left (~4 steps)"},
        {"Current branch main is up to date.", "up-to-date: main"},
        {"Current branch main is up to date", "Current branch main is up to date"},
        {"Your branch is up to date with 'origin/main'.", "up-to-date: origin/main"},
        {"Your branch is up to date with 'origin/main'", "Your branch is up to date with 'origin/main'"},
        {"Your branch is ahead of 'origin/main' by 2 commits.", "Your branch is ahead of 'origin/main' by 2 commits."},
    });
}

// Several of these sentences vanish completely, and white space in front of them decides which
// rule sees them first.
TEST(VcsLineSummary, RevertRestoreSubmoduleAndLock) {
    // "   This reverts commit abc." has blanks and no ":", so the indentation rule takes it and
    // the sentence survives. With a ":" later in the line, or with a tab in front, that rule
    // passes and the revert rule empties the line. U+3000 behaves like the tab. In "'a' locked by
    // user 'b''." the last quote closes the name, which therefore keeps the inner one. A submodule
    // address must be the end of the line, so the "registered for path" form stays.
    expect_chain({
        {"Reverting commit abc1234:", "revert: abc1234"},
        {"Reverting commit :", "revert: "},
        {"Reverting commit abc", "Reverting commit abc"},
        {"This reverts commit 9fceb02.", ""},
        {"\tThis reverts commit 9fceb02.", ""},
        {"    This reverts commit abc: x", ""},
        {"   This reverts commit abc.", "This reverts commit abc."},
        {"  which was originally committed on Mon", "which was originally committed on Mon"},
        {"which was originally committed on Mon", ""},
        {"\u3000which was originally committed on Mon", ""},
        {"Automatic revert of commit abc1234 completed successfully.", "revert ok: abc1234"},
        {"Changes made:", ""},
        {"Changes made: x", "Changes made: x"},
        {"Commit 'abc1234' reset to HEAD.", "reset: abc1234 -> HEAD"},
        {"Commit '' reset to HEAD.", "reset:  -> HEAD"},
        {"Commit 'abc1234' reset to HEAD", "Commit 'abc1234' reset to HEAD"},
        {"Restored path: file.c", "restored: file.c"},
        {"Discarded changes in file.c", "discarded: file.c"},
        {"Updated to revision 42.", "rev: 42"},
        {"Updated to revision 42", "Updated to revision 42"},
        {"Updated 3 files.", "files: +3"},
        {"Updated 3 file.", "Updated 3 file."},
        {"Reverted 'file.c'", "R 'file.c'"},
        {"Reverted ", "R "},
        {"Submodule path 'lib/x': checked out '9fceb02'", "submodule: lib/x @ 9fceb02"},
        {"Submodule path 'lib/x'", "Submodule path 'lib/x'"},
        {"Submodule 'lib/x' (ssh-host:x.git)", "submodule: lib/x <ssh-host:x.git>"},
        {"Submodule 'lib/x' (https://h/x.git) registered for path 'lib/x'",
         "Submodule 'lib/x' (https://h/x.git) registered for path 'lib/x'"},
        {"Resolved conflict at src/a.c", "resolved: src/a.c"},
        {"Resolved: src/a.c", "Resolved: src/a.c"},
        {"'file.c' locked by user 'jdoe'.", "lock file.c by jdoe"},
        {"'a' locked by user 'b''.", "lock a by b'"},
        {"'a' locked by user b.", "'a' locked by user b."},
        {"'abc'.", "'abc'."},
        {"'file.c' unlocked.", "unlock file.c"},
        {"'x' unlocked", "'x' unlocked"},
        {"'' unlocked.", "unlock "},
    });
}

// Covers both edges of the chain: its first rules, and input that falls through all of them. Bytes
// that are not valid UTF-8 must come back exactly as they were.
TEST(VcsLineSummary, HeadOfTheChainAndLinesNoRuleTakes) {
    expect_chain({
        {"git worktree list", "git wt list"},
        {"git grep foo", "git g foo"},
        {"", ""},
        {"no rule takes this line", "no rule takes this line"},
        {"\xff\xfe\x80", "\xff\xfe\x80"},
    });
}

// ---- The chain's order -------------------------------------------------------------------

TEST(VcsLineSummary, EarlierRulesWin) {
    // Each row fits two rules or more, and its result tells which one ran first. Moving a family
    // within the chain shows up here before it does in the tests of single families.
    expect_chain({
        // A p4 line ending in " - updated" or " - added" never reaches the reason rules.
        {"//a.c - resolved using 'x' - updated", "U //a.c - resolved using 'x'"},
        {"//a.c - skipped (x) - added", "A //a.c - skipped (x)"},
        {"//a.c - added - resolved using 'x'", "resolved(x) //a.c - added"},
        // "Merging from: " is Bazaar's, before Fossil's "Merging ".
        {"Merging from: ../trunk", "from: ../trunk"},
        // Every "Committed revision N." line is Bazaar's rule, Subversion's included.
        {"Committed revision 7.", "r7"},
        // An indented line without ":" loses its indentation before the revert rules drop it.
        {"   This reverts commit abc.", "This reverts commit abc."},
        {"\tThis reverts commit abc.", ""},
        // A rule whose candidate is not shorter ends the search: the " = " rule would take
        // the line otherwise.
        {"gh pr create --fill a = b", "gh pr create --fill a = b"},
        {"added 3 changesets with 5 changes to 4 files", "added 3 changesets with 5 changes to 4 files"},
        // " = " lines are taken before the later prefix rules.
        {"Resolved: a = b", "Resolved: a=b"},
    });
    // An unchanged result cannot show whether a rule took the line. Naming the family can: here
    // the hosting rule did take it, while the last of these checks gets an empty name because no
    // rule did.
    EXPECT_EQ(taking_family("gh pr create --fill a = b"), "hosting commands and fields");
    EXPECT_EQ(taking_family("Merging from: x"), "cvs and bazaar");
    EXPECT_EQ(taking_family("Committed revision 7."), "cvs and bazaar");
    EXPECT_EQ(taking_family("no rule"), "");
}

// ---- The echoed-command guard ------------------------------------------------------------

TEST(VcsLineSummary, EchoedCommandsChangeOnlyWhenNoToolIsDetected) {
    // Each command line comes back unchanged; with an unclosed quote the detector gives no tool
    // and the rule takes it.
    const std::pair<std::string_view, std::string_view> commands[] = {
        {"p4 branches", "branches'"},
        {"p4 move a b", "mv a b'"},
        {"p4 integrate a b", "integrate a b'"},
        {"p4 filelog a", "filelog a'"},
        {"p4 tag -l L", "tag -l L'"},
        {"p4 passwd -O old", "passwd -O old'"},
        {"cvs checkout mod", "checkout mod'"},
        {"cvs tag rel1", "tag rel1'"},
        {"cvs edit a.c", "edit a.c'"},
        {"cvs unedit a.c", "unedit a.c'"},
        {"cvs history -a", "history -a'"},
        {"bzr merge ../trunk", "merge ../trunk'"},
        {"bzr branch a b", "branch a b'"},
        {"bzr revert a.c", "revert a.c'"},
        {"bzr commit -m x", "commit -m x'"},
        {"bzr missing ../x", "missing ../x'"},
        {"fossil merge trunk", "merge trunk'"},
        {"fossil sync -u", "sync -u'"},
        {"hg transplant 1234", "transplant 1234'"},
        {"svn propset svn:ignore x .", "propset svn:ignore x .'"},
        {"git bisect bad HEAD", "bisect bad HEAD'"},
        {"git bisect good rel2", "bisect good rel2'"},
        {"git grep foo", "git g foo'"},
        {"darcs amend x", "amend x'"},
    };
    // The same command is run twice, as written and with a stray quote at its end. "p4 branches"
    // is recognised as an echo and returned whole; "p4 branches'" cannot be read as a command, so
    // the chain shortens it to "branches'".
    for (const auto& [command, summary] : commands) {
        // Checks the guard by itself first, so that a failure below can be traced either to the
        // detection or to the chain.
        EXPECT_TRUE(is_echoed_vcs_command(command)) << command;
        EXPECT_EQ(summarize_vcs_command(command), command);
        const std::string unclosed = std::string(command) + "'";
        EXPECT_FALSE(is_echoed_vcs_command(unclosed)) << unclosed;
        EXPECT_EQ(summarize_vcs_command(unclosed), summary);
    }
    // The exact command lines change only through the chain itself.
    for (const std::string_view exact : {"fossil undo", "fossil stash", "hg purge", "hg paths", "hg verify", "hg config",
                                         "hg identify", "hg summarize", "git bisect start", "repo status",
                                         "hg copy src/file.txt dst/file.txt", "hg move src/old.txt dst/new.txt",
                                         "hg archive -t zip /tmp/project-backup.zip"}) {
        EXPECT_EQ(summarize_vcs_command(exact), exact);
        // Proves that a rule exists for the line. Without this check the one above would also pass
        // for a command that no rule knows, and would say nothing about the guard.
        EXPECT_NE(chain_summary(exact), exact) << exact;
    }
    // A tool's message that begins with its name is output, not a command.
    EXPECT_EQ(summarize_vcs_command("cvs checkout: Updating mymodule/src"), "updating mymodule/src");
    // The colon after "tag" is what sets this apart from the echoed "cvs tag rel1", which has to
    // stay as it is.
    EXPECT_EQ(summarize_vcs_command("cvs tag: Tagging `src'"), "tagging src");
}

TEST(VcsLineSummary, HostingCommandLinesFollowTheRouteTableAliases) {
    const std::pair<std::string_view, std::string_view> lines[] = {
        {"gh pr create --title Fix --body Details", "gh pr create -t Fix -b Details"},
        {"glab mr create --title X --target-branch main", "glab mr create -t X -b main"},
        {"az repos delete --id 1 --yes", "az repos del --id 1 -y"},
        {"repo status", "repo st"},
    };
    // The shipped route table makes these programs git: their command lines stay.
    for (const auto& [line, summary] : lines) EXPECT_EQ(summarize_vcs_command(line), line);
    // Without the aliases they name no tool and the rules take them.
    const ScopedRouteTable no_vcs_route;
    // The same lines as above, now under the replaced table, which stays in force until the end of
    // the test. Only the table differs between the two loops, so it alone accounts for the change.
    for (const auto& [line, summary] : lines) EXPECT_EQ(summarize_vcs_command(line), summary) << line;
}

// ---- Dispatch ------------------------------------------------------------------------------

// What summarize_vcs_command must give: the guard, then the first rule in chain order.
std::string ordered_chain(std::string_view line) {
    // The slow but plain reference for the two dispatch tests. Dispatch may skip rules that cannot
    // match, but must never pick a later rule than this one does. Any new step in
    // summarize_vcs_command that changes results has to be repeated here.
    return is_echoed_vcs_command(line) ? std::string(line) : chain_summary(line);
}

TEST(VcsLineSummary, DispatchEqualsTheOrderedChainOnEveryFixtureLine) {
    // Counts the comparisons, because a wrong directory or a changed file extension would leave
    // the loops with nothing to do and the test would still pass.
    std::size_t checked = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(testing_support::test_data_dir() / "vcs")) {
        if (!entry.is_regular_file() || entry.path().extension() != ".txt") continue;
        const std::string text = testing_support::read_file_bytes(entry.path());
        for (const std::string_view line : lines_trim_cr(text)) {
            // Each line is tried as it stands and trimmed, since leading and trailing blanks
            // choose between rules: " a" meets the indentation rule and "a" does not.
            for (const std::string_view variant : {line, trim(line)}) {
                // A fatal check, so that one wrong dispatch entry is reported once with its line
                // and not for every similar line in the transcripts.
                ASSERT_EQ(summarize_vcs_command(variant), ordered_chain(variant)) << entry.path() << ": " << variant;
                ++checked;
            }
        }
    }
    // The bound is far above what a handful of stray files would give, but it is not an exact
    // count, so transcripts can be added without touching it.
    EXPECT_GT(checked, 1000u);
}

// Pieces of lines that the rules look at, and others, for random lines.
constexpr std::string_view kPieces[] = {
    "git ", "p4 ", "hg ", "svn ", "cvs ", "bzr ", "fossil ", "gh ", "az repos delete ", "'", "\"", "`", " ", "  ",
    "\t", ":", ".", ")", " (", " = ", " '", " - updated", " - added", " - resolved using '", " - skipped (",
    " - moved from ", " files updated, ", " files merged", "Switched to branch '", "Merging ", "Merging r",
    "Committed revision ", "Updated ", " files.", "HEAD@{", "}: commit: ", "}: checkout: moving from ", " to ",
    "✓ ", "Created PR ", "project ", " branch ", "(clean)", "2024/01/15", "10:30:45", "2024-01-15", "10:30", "M",
    "... #", " change ", "tag '", "* ", " @ ", "This reverts commit ", "Submodule '", "' (", "Sending ", "Adding ",
    "Transmitting file data", "draft", "public", "Pull: ", " commits", ", ", "é", "\xe2\x80\x83", "\xff", "x", "12",
};

TEST(VcsLineSummary, DispatchEqualsTheOrderedChainOnRandomLines) {
    // The seed is fixed, so a failing line appears again in the next run.
    std::mt19937 random(20240115);
    // Both bounds are inclusive, hence the minus one for the last index.
    std::uniform_int_distribution<std::size_t> piece(0, std::size(kPieces) - 1);
    // Zero pieces are allowed, so the empty line is covered as well. With up to eight pieces,
    // fragments of different families meet in one line and rules compete for it.
    std::uniform_int_distribution<int> length(0, 8);
    for (int i = 0; i < 200000; ++i) {
        std::string line;
        // Pieces are joined without separators, which lets one piece complete the pattern another
        // has begun, such as "Switched to branch '", "x" and "'". The single byte 0xFF among them
        // also produces lines that are not valid UTF-8.
        for (int n = length(random); n > 0; --n) line += kPieces[piece(random)];
        ASSERT_EQ(summarize_vcs_command(line), ordered_chain(line)) << line;
    }
}


// ---- Real lines ----------------------------------------------------------------------------

std::string compact(std::string_view text) {
    // The arena serves this one call and ends with it, so the result is handed back as a string of
    // its own.
    Arena arena;
    return compact_vcs_text(VcsTextOptions{}, text, nullptr, arena, false);
}

// Only the lines of the text are trimmed, not the wanted one, which must come without outer white
// space to be found. An empty wanted line would match any blank line.
bool has_line(std::string_view text, std::string_view wanted) {
    for (const std::string_view line : lines_trim_cr(text)) {
        if (trim(line) == wanted) return true;
    }
    return false;
}

// Lines of the tools' own output in the transcripts, the summary each gets, and, by the rule it
// meets, the compacted transcript writes that summary in the line's place.
TEST(VcsLineSummary, RealLinesOfTheTranscripts) {
    // The fixture's path is relative to the "vcs" directory. The line has to stand in that file
    // exactly, apart from white space at its ends, and the summary is what both the chain and the
    // whole compaction should give.
    struct RealLine {
        std::string_view fixture;
        std::string_view line;
        std::string_view summary;
    };
    // Some rows show a rule at work on another tool's output, as with "Committed revision 1." from
    // Subversion, which the Bazaar rule shortens to "r1". A change to one family can therefore
    // alter another tool's transcripts.
    const RealLine real_lines[] = {
        // git
        {"git/bisect.txt", "Bisecting: 3 revisions left to test after this (roughly 2 steps)",
         "bisecting: 3 revs left (~2 steps)"},
        {"git/bisect_done.txt", "Author: Ada Lovelace <ada@example.com>", "au:Ada Lovelace <ada@example.com>"},
        {"git/checkout_branch.txt", "Switched to branch 'topic'", "branch: topic"},
        {"git/checkout_previous.txt", "Previous HEAD position was d4e9798 Initial commit",
         "prev-head: d4e9798 Initial commit"},
        {"git/checkout_previous.txt", "Your branch is up to date with 'origin/main'.", "up-to-date: origin/main"},
        {"git/cherry_pick_conflict.txt", "Auto-merging src/parser.c", "auto:src/parser.c"},
        {"git/merge_conflict.txt", "CONFLICT (content): Merge conflict in src/parser.c",
         "conflict(content): src/parser.c"},
        {"git/merge_conflict.txt", "Automatic merge failed; fix conflicts and then commit the result.",
         "merge failed: fix conflicts then commit"},
        {"git/submodule_update.txt", "Submodule path 'lib/x': checked out '16cc5e9c90728828ac5e30421836836105fa7ca7'",
         "submodule: lib/x @ 16cc5e9c90728828ac5e30421836836105fa7ca7"},
        {"git/switch_c.txt", "Switched to a new branch 'feature'", "new-branch: feature"},
        // Subversion
        {"svn/summary_import.txt", "Adding         project/src/a.c", "A project/src/a.c"},
        {"svn/summary_import.txt", "Committed revision 1.", "r1"},
        {"svn/commit.txt", "Sending        src/b.c", "M src/b.c"},
        {"svn/commit.txt", "Deleting       docs/guide.txt", "D docs/guide.txt"},
        {"svn/commit.txt", "Transmitting file data ..done", ""},
        {"svn/summary_propset.txt", "property 'svn:ignore' set on '.'", "prop svn:ignore set ."},
        {"svn/summary_update.txt", "Updating '.':", ""},
        {"svn/summary_update.txt", "Updated to revision 3.", "rev: 3"},
        {"svn/info.txt", "URL: file:///tmp/brevora-vcs-fixtures/svn/repo/trunk",
         "url file:///tmp/brevora-vcs-fixtures/svn/repo/trunk"},
        {"svn/lock.txt", "'a.c' locked by user 'alice'.", "lock a.c by alice"},
        {"svn/unlock.txt", "'a.c' unlocked.", "unlock a.c"},
        {"svn/revert.txt", "Reverted 'src/b.c'", "R 'src/b.c'"},
        // Mercurial
        {"hg/copy.txt", "copying src/a.c to src/a_copy.c", "cp src/a.c -> src/a_copy.c"},
        {"hg/move.txt", "moving src/b.c to src/helper.c", "mv src/b.c -> src/helper.c"},
        {"hg/pull.txt", "pulling from /tmp/brevora-vcs-fixtures/hg/upstream", "pull: /tmp/brevora-vcs-fixtures/hg/upstream"},
        {"hg/pull.txt", "searching for changes", "searching changes"},
        {"hg/pull.txt", "adding changesets", "adding csets"},
        {"hg/pull_none.txt", "no changes found", "no changes"},
        {"hg/push.txt", "pushing to /tmp/brevora-vcs-fixtures/hg/upstream", "push: /tmp/brevora-vcs-fixtures/hg/upstream"},
        {"hg/shelve.txt", "shelved as wip6", "shelved:wip6"},
        {"hg/verify.txt", "checking manifests", "check manifests"},
        {"hg/verify.txt", "crosschecking files in changesets and manifests", "crosscheck files in changesets and manifests"},
        {"hg/paths.txt", "default = /tmp/brevora-vcs-fixtures/hg/upstream", "default=/tmp/brevora-vcs-fixtures/hg/upstream"},
        // CVS
        {"cvs/checkout.txt", "cvs checkout: Updating wc", "updating wc"},
        {"cvs/history.txt", "M 2024-01-15 10:00 +0000 bob   1.2 a.c proj == /tmp/brevora-vcs-fixtures/cvs/wc-bob",
         "M 2024-01-15 +0000 bob 1.2 a.c proj == /tmp/brevora-vcs-fixtures/cvs/wc-bob"},
        // Fossil's "Merging " rule takes CVS's merge line too.
        {"cvs/update_conflict.txt", "Merging differences between 1.1.1.1 and 1.2 into a.c",
         "merge differences between 1.1.1.1 and 1.2 into a.c"},
        // Bazaar (brz)
        {"bzr/commit.txt", "Committing to: /tmp/brevora-vcs-fixtures/bzr/trunk/", "to: /tmp/brevora-vcs-fixtures/bzr/trunk/"},
        {"bzr/commit.txt", "modified b.c", "M b.c"},
        {"bzr/commit.txt", "Committed revision 3.", "r3"},
        {"bzr/summary_merge.txt", "All changes applied successfully.", "merged ok"},
        {"bzr/pull.txt", "All changes applied successfully.", "merged ok"},
        // Darcs
        {"darcs/changes.txt", "Author: Ann <ann@example.org>", "au:Ann <ann@example.org>"},
        // Perforce, hand-written
        {"p4/edit.txt", "//depot/main/src/app.c#4 - opened for edit", "E //depot/main/src/app.c#4"},
        {"p4/move.txt", "//depot/main/src/new_name.c#1 - moved from //depot/main/src/old_name.c#3",
         "mv //depot/main/src/old_name.c#3 -> //depot/main/src/new_name.c#1"},
        {"p4/revert.txt", "//depot/main/src/util.c#2 - reverted", "R //depot/main/src/util.c#2"},
        {"p4/filelog.txt", "... #3 change 1100 edit on 2024/01/10 by dev@dev-ws (text) 'Tidy '",
         "#3 ch1100 edit on 2024/01/10 dev@dev-ws (text) 'Tidy '"},
    };
    for (const RealLine& real : real_lines) {
        const std::string text = read_fixture("vcs/" + std::string(real.fixture));
        // Must hold before anything else is checked. If the line were not in the fixture, the
        // later check that the compacted text no longer has it would pass without testing
        // anything.
        ASSERT_TRUE(has_line(text, real.line)) << real.fixture << ": " << real.line;
        EXPECT_EQ(summarize_vcs_command(real.line), real.summary) << real.line;
        const std::string compacted = compact(text);
        // Looks at the compacted transcript as a whole, so it also notices a step of the
        // compaction that leaves the line in its long form.
        EXPECT_FALSE(has_line(compacted, real.line)) << real.fixture << ": " << real.line;
        // Dropped lines are left out of this check: a search for an empty summary would be
        // satisfied by any blank line and prove nothing.
        if (!real.summary.empty()) EXPECT_TRUE(has_line(compacted, real.summary)) << real.fixture << ":\n" << compacted;
    }
    // Lines no rule takes stay as they are, and so does "Branched 1 revision.": its summary
    // "branched 1 revision." is no shorter.
    for (const std::string_view fixture : {"fossil/summary_merge.txt", "fossil/undo.txt", "darcs/record.txt",
                                           "cvs/tag.txt", "bzr/branch.txt"}) {
        const std::string text = read_fixture("vcs/" + std::string(fixture));
        for (const std::string_view raw : lines_trim_cr(text)) {
            const std::string_view line = trim(raw);
            // Covers every line of these transcripts, command lines included, so a new rule that
            // happens to match one of them is noticed here.
            EXPECT_EQ(summarize_vcs_command(line), line) << fixture;
        }
    }
}

// ---- Size normalisation --------------------------------------------------------------------

TEST(VcsSizeNormalize, BytesKeysAndJsonMembers) {
    // Units step by 1024 and keep one decimal, dropped when it is zero. 1075 / 1024 is about
    // 1.0498 and gives "1K", 1076 / 1024 is about 1.0508 and gives "1.1K", and 1280 / 1024 is
    // exactly 1.25, which goes to the even 1.2. T is the largest unit, so 2^51 bytes read "2048T".
    // The largest unsigned 64-bit number still works, and one more is left as text. In "1,2345"
    // the comma does not group thousands, so only 2345 is converted, to 2.3K.
    const SummaryCase cases[] = {
        {"1536 bytes", "1.5K"},
        {"1,048,576 bytes", "1M"},
        {"1 byte", "1B"},
        {"512 Bytes", "512B"},
        {"1023 bytes", "1023B"},
        {"1024b", "1K"},
        {"1075 bytes", "1K"},
        {"1076 bytes", "1.1K"},
        {"1280 bytes", "1.2K"},  // ties go to even on the exact value
        {"10240 bytes", "10K"},
        {"5368709120 bytes", "5G"},
        {"2251799813685248 bytes", "2048T"},
        {"18446744073709551615 bytes", "16777216T"},
        {"18446744073709551616 bytes", "18446744073709551616 bytes"},
        {"1 b 2 b 3b", "1B 2B 3B"},
        {"1,2345 bytes", "1,2.3K"},
        {"sent 2048\tBYTES total", "sent 2K total"},
        {"size: 512", "size: 512"},
        {"size: 1,000", "size: 1000B"},
        {"Content-Length: 4096", "Content-Length: 4K"},
        {"blob size = 3145728", "blob size = 3M"},
        {"FILE-SIZE=8192, payloadsize=1 filesize =16384", "FILE-SIZE=8K, payloadsize=1 filesize =16K"},
        {"size: 2048 bytes", "size: 2K"},
        {R"({"filesize": 2097152})", R"({"filesize": 2M})"},
        {R"({"size":512})", R"({"size":512})"},
        {R"({"Content Length" :  1048576, "blob-size": 1,000})", R"({"Content Length" :  1M, "blob-size": 1000B})"},
        {"no size here", "no size here"},
        {"", ""},
    };
    // Printing the input names the failing row, as the tables carry no labels of their own.
    for (const SummaryCase& c : cases) EXPECT_EQ(normalize_sizes(c.line), c.summary) << c.line;
}

TEST(VcsSizeNormalize, WordsAreUnicodeAndMatchesStayOnTheirLine) {
    // Some literals are split, as in "\xC3\xA9" "2048", because a hexadecimal escape would
    // otherwise swallow the digits after it. Words are judged by character: an accent after "2048"
    // joins the number's word and stops the match, while an arrow or an ellipsis does not. The
    // rows with line ends guard against a number ending one line and a "b" opening the next, which
    // would wrongly read as bytes; in the last row each line is converted by itself.
    const SummaryCase cases[] = {
        // A letter, digit or mark outside ASCII next to a match is part of its word.
        {"2048 bytes\xC3\xA9", "2048 bytes\xC3\xA9"},
        {"\xC3\xA9" "2048 bytes", "\xC3\xA9" "2048 bytes"},
        {"2048\xCC\x81 bytes", "2048\xCC\x81 bytes"},
        {"size\xC3\xA9: 4096", "size\xC3\xA9: 4096"},
        {"\xD9\xA3 bytes", "\xD9\xA3 bytes"},  // a digit, but not ASCII: no size text
        // Symbols and punctuation are not.
        {"\xE2\x86\x92" "2048 bytes\xE2\x80\xA6", "\xE2\x86\x92" "2K\xE2\x80\xA6"},
        {"(2048 bytes)", "(2K)"},
        // A number never takes its unit, its key or its separator from another line.
        {"index 3f2a..1024\nb/src/x", "index 3f2a..1024\nb/src/x"},
        {"total 2048\r\nbytes", "total 2048\r\nbytes"},
        {"size:\n4096", "size:\n4096"},
        {"file size\n: 4096", "file size\n: 4096"},
        {"file\nsize: 4096", "file\nsize: 4K"},
        {"\"size\"\n: 4096", "\"size\"\n: 4096"},
        {"a 1024 b\nsize = 2048", "a 1K\nsize = 2K"},
    };
    for (const SummaryCase& c : cases) EXPECT_EQ(normalize_sizes(c.line), c.summary) << c.line;
}

// ---- Revision summary lines ----------------------------------------------------------------

// The compacted transcript with the revision summary put back.
std::string with_revisions(std::string_view input) { return add_revision_summary(input, compact(input)); }

// The lines of the text right after its first line.
std::vector<std::string_view> lines_after_first(std::string_view text, std::size_t count) {
    // The views point into the text passed in, so callers must keep that string alive and cannot
    // pass a temporary whose result they store.
    std::vector<std::string_view> out;
    for (const std::string_view line : lines(text)) out.push_back(line);
    // Needed because erasing the first element of an empty vector is undefined.
    if (out.empty()) return out;
    out.erase(out.begin());
    // Only ever shortens. When the text has fewer lines than asked for, the result is shorter too
    // and the comparison in the caller fails, as it should.
    if (out.size() > count) out.resize(count);
    return out;
}

TEST(VcsRevisionLines, RealDiffsBetweenRevisions) {
    // The summary is the exact list in its exact order, since it is compared both with the
    // collected lines and with the place they get in the finished text.
    struct Case {
        std::string_view fixture;
        std::vector<std::string_view> summary;
    };
    // A CVS diff gives three lines: one for each "retrieving revision" line and a pair from the
    // diff command's two -r options. Subversion names its revisions in the file headers, where
    // "(working copy)" becomes "working-copy".
    const Case cases[] = {
        {"hg/summary_diff_revisions.txt", {"revs: 4c14b2ea2659 -> ab6d66616535"}},
        {"svn/summary_diff_revision.txt", {"old-rev: 2", "new-rev: working-copy"}},
        {"svn/summary_diff_range.txt", {"old-rev: 1", "new-rev: 2"}},
        {"cvs/summary_diff_revision.txt", {"rev: 1.2", "rev: 1.3", "revs: 1.2 -> 1.3"}},
        {"cvs/diff.txt", {"rev: 1.2", "rev: 1.3", "revs: 1.2 -> 1.3"}},
    };
    for (const Case& c : cases) {
        const std::string input = read_fixture("vcs/" + std::string(c.fixture));
        const std::vector<std::string> collected = collect_revision_lines(input);
        // The collected strings are viewed as string_views only to compare them with the table;
        // the vector that owns them outlives the comparison.
        EXPECT_EQ(std::vector<std::string_view>(collected.begin(), collected.end()), c.summary) << c.fixture;
        const std::string result = with_revisions(input);
        // The echoed command line first, the summary right after it, each line once.
        EXPECT_EQ(trim(*lines(result).begin()), trim(*lines(input).begin())) << result;
        // Skips the command line and takes exactly as many lines as the summary has, which checks
        // position, order and content together.
        EXPECT_EQ(lines_after_first(result, c.summary.size()), c.summary) << result;
        for (const std::string_view line : c.summary) {
            // Counts over the whole result, so a copy further down, left by the compaction or
            // added twice, is found as well.
            EXPECT_EQ(std::ranges::count(split_lines(result), line), 1) << line;
        }
        // A second pass finds every line in place.
        EXPECT_EQ(add_revision_summary(input, result), result);
    }
}

TEST(VcsRevisionLines, CollectTakesEachRuleOnce) {
    // One text runs through all the sources of revisions, and rows that give nothing stand between
    // those that do. Two forms of the -r option are mixed, "-rA" and "-r B", and a third revision
    // is ignored. Matching works in any letter case, and the doubled bracket after "REVISION 7"
    // does not become part of the revision.
    const std::string_view input =
        "hg diff -r 1 -r 2\n"
        "diff -r 1 -r 2 a.c\n"        // two -r options
        "diff -r 1 -r 2 b.c\n"        // the same line again is added once
        "diff -r9 c.c\n"              // one revision: nothing
        "diff -r\n"                   // "-r" as the last word ends the scan
        "DIFF -rA -r B -r C d.c\n"    // the first two revisions, either case
        "--- a.c\t(revision 6)\n"
        "+++ a.c\t(REVISION 7))\n"
        "+++ b.c\t(working copy)\n"
        "--- c.c\t(revision )\n"      // an empty revision gives nothing
        "Old Revision: 1.4\n"
        "new revision: 1.5;\tprevious revision: 1.4\n"
        "retrieving revision 1.2\n"
        "retrieving revision\n"
        "Change 12  by  dev@ws on \t2024/01/15\n"
        "change x by y\n"             // no " on "
        "==== //depot/a.c#3 (text) - //depot/a.c#4 (text) ====\n"
        "==== //depot/a.c (text) ====\n";
    // The order is that of first appearance in the text. The "new revision" value runs to the end
    // of its line and keeps its inner tab, while the runs of blanks in the change line are reduced
    // to one blank each.
    const std::vector<std::string> expected = {
        "revs: 1 -> 2",        "revs: A -> B", "old-rev: 6", "new-rev: 7", "new-rev: working-copy",
        "old-rev: 1.4",        "new-rev: 1.5;\tprevious revision: 1.4",       "rev: 1.2",
        "Change 12 by dev@ws on 2024/01/15", "revs: //depot/a.c#3 (text) -> //depot/a.c#4 (text)",
    };
    EXPECT_EQ(collect_revision_lines(input), expected);
    // Lines equal once trimmed give their summary once.
    EXPECT_EQ(collect_revision_lines("diff -r 1 -r 2\n  diff  -r 1 -r 2 \n"), std::vector<std::string>{"revs: 1 -> 2"});
    // Empty input must give an empty list, which insert_revision_lines then treats as nothing to
    // insert.
    EXPECT_TRUE(collect_revision_lines("").empty());
}

TEST(VcsRevisionLines, InsertPlacesTheBlockOnce) {
    // Two lines, so the table can tell a block that is inserted whole from one that is inserted in
    // part.
    const std::vector<std::string> summary = {"revs: 1 -> 2", "old-rev: 6"};
    // The command is optional because the input may have no echoed command line, which is a
    // different case from a command that the compacted text has lost.
    struct Case {
        std::string_view compacted;
        std::optional<std::string_view> command;
        std::string_view result;
    };
    // With a command, the block goes after the line that has the same words, whatever their case
    // and spacing, even when that line is not the first. In the fourth row "REVS: 1 -> 2" already
    // holds the first entry, so only "old-rev: 6" is put in. Inserting drops the final line end,
    // but when both entries are present already the text comes back with its line end.
    const Case cases[] = {
        // After the echoed command line, compared by its words.
        {"x\n  HG  diff -r 1 -r 2\nbody\n", "hg diff -r 1 -r 2", "x\n  HG  diff -r 1 -r 2\nrevs: 1 -> 2\nold-rev: 6\nbody"},
        // The compacted text lost the command line: in front.
        {"body\nmore", "hg diff", "revs: 1 -> 2\nold-rev: 6\nbody\nmore"},
        // Without a command line: after the first line.
        {"body\nmore", std::nullopt, "body\nrevs: 1 -> 2\nold-rev: 6\nmore"},
        // A line the text holds already (trimmed, either case) is not added again.
        {"hg diff\n  REVS: 1 -> 2  \nbody", "hg diff", "hg diff\nold-rev: 6\n  REVS: 1 -> 2  \nbody"},
        {"revs: 1 -> 2\nold-rev: 6\n", "hg diff", "revs: 1 -> 2\nold-rev: 6\n"},
        // A blank text becomes the block.
        {" \n\t", "hg diff", "revs: 1 -> 2\nold-rev: 6"},
        {"", std::nullopt, "revs: 1 -> 2\nold-rev: 6"},
    };
    for (const Case& c : cases) EXPECT_EQ(insert_revision_lines(c.compacted, summary, c.command), c.result) << c.compacted;
    // Nothing to insert means the text is returned byte for byte, with its "\r\n" and its final
    // line end, and is not split and joined again.
    EXPECT_EQ(insert_revision_lines("a\r\nb\n", {}, std::nullopt), "a\r\nb\n");
}

TEST(VcsRevisionLines, PerforceDescribeAndDiff2) {
    // p4 describe: the change line is kept by the compaction, so nothing is added; when the
    // compacted text lost it, it comes back with its blank runs shortened.
    const std::string describe = read_fixture("vcs/p4/describe.txt");
    // A single change line is collected from the whole description. It serves below both as the
    // line already present and as the one to be put back.
    EXPECT_EQ(collect_revision_lines(describe),
              std::vector<std::string>{"Change 1241 by dev@dev-ws on 2024/03/01 10:20:30"});
    const std::string compacted = compact(describe);
    // Presence is decided by comparing lines, so this only holds while the compaction keeps the
    // change line in a form equal to the collected one.
    EXPECT_EQ(add_revision_summary(describe, compacted), compacted);
    EXPECT_EQ(add_revision_summary(describe, "p4 describe 1241\n12c12"),
              "p4 describe 1241\nChange 1241 by dev@dev-ws on 2024/03/01 10:20:30\n12c12");

    // p4 diff2: the "====" header gives the pair.
    const std::string diff2 = read_fixture("vcs/p4/summary_diff2.txt");
    // The trailing " ====" of a header is cut only when it ends the line. Here "content" follows
    // it, so the marker stays in the second half of the pair.
    const std::string pair = "revs: //depot/main/src/app.c#4 (text) -> //depot/main/src/app.c#5 (text) ==== content";
    EXPECT_EQ(collect_revision_lines(diff2), std::vector<std::string>{pair});
    const std::string result = add_revision_summary(diff2, compact(diff2));
    // The pair stands directly after the command line, which shows that the compaction kept that
    // line for the insertion to find.
    EXPECT_EQ(lines_after_first(result, 1), std::vector<std::string_view>{pair}) << result;

    // add_p4_diff2_revisions: only for p4 diff2, only when no "#" is left.
    const std::string command = "p4 diff2 //depot/main/src/app.c@1240 //depot/main/src/app.c@1241";
    // The compacted text here has lost the header but kept the command, so the pair goes between
    // the command and the body.
    EXPECT_EQ(add_p4_diff2_revisions(diff2, command + "\n12c12\n"), command + "\n" + pair + "\n12c12");
    EXPECT_EQ(add_p4_diff2_revisions(diff2, "12c12"), pair + "\n12c12");  // the command line was lost
    // A blank text is replaced by the pair; no line end or blank of it is kept.
    EXPECT_EQ(add_p4_diff2_revisions(diff2, "  \n"), pair);
    // One "#" anywhere in the compacted text is taken as a sign that the revisions are still
    // shown, even though this header differs from the pair.
    EXPECT_EQ(add_p4_diff2_revisions(diff2, "==== a#4 - b ====\n12c12"), "==== a#4 - b ====\n12c12");
    // The description has no diff2 command, so the text is untouched although a change line could
    // be collected from it.
    EXPECT_EQ(add_p4_diff2_revisions(describe, "12c12"), "12c12");
    EXPECT_EQ(add_p4_diff2_revisions("p4 diff2 a b\n==== a - b ====\n", "x"), "x");  // no "#" in the header
}

// ---- Bad input -----------------------------------------------------------------------------

TEST(VcsLineSummaryBadInput, LongOddAndInvalidLines) {
    // Builds the texts anew for each scale, so that the same shapes can be timed at different
    // sizes. Each targets a costly search: a name that needs its closing quote, white space and
    // marks that have to be skipped from the left, and a long row of "=" that never becomes " = ".
    const auto commands = [](testing_support::Scale scale) -> std::vector<testing_support::NamedText> {
        return {
            {"a branch of 1 MB", "Switched to branch '" + std::string(scale(1'000'000), 'x') + "'"},
            {"white space", repeated(" \t\xE2\x80\x83", scale(300'000))},
            {"symbols", repeated("\xE2\x9C\x93\xE2\x80\xA6", scale(200'000)) + "Created PR #1"},
            {"equal signs", std::string(scale(1'000'000), '=')},
        };
    };
    const auto sizes = [](testing_support::Scale scale) -> std::vector<testing_support::NamedText> {
        // A hundred thousand digits are far beyond 64 bits. The parser has to pass over the run in
        // one go; starting again at each digit would take quadratic time.
        const std::string digits(scale(100'000), '7');
        return {
            {"sizes", digits + " bytes\n" + "size: " + digits + "\n\"size\": " + digits + "\n" + repeated("1,", scale(50'000)) +
                          "000 bytes\n" + repeated("2048 bytes ", scale(100'000))},
            {"spaces", std::string(scale(1'000'000), ' ')},
        };
    };
    testing_support::expect_each_text_handled_in_linear_time(commands, summarize_vcs_command);
    testing_support::expect_each_text_handled_in_linear_time(sizes, normalize_sizes);
    std::vector<std::string> summaries;
    // A default scale gives the full sizes written in the lambdas. The order of the two loops
    // fixes the indices below: 0 to 3 are the command texts, 4 and 5 the size texts.
    for (const auto& [name, text] : commands({})) summaries.push_back(summarize_vcs_command(text));
    for (const auto& [name, text] : sizes({})) summaries.push_back(normalize_sizes(text));
    // The exact text is compared, so a name cut at some length limit would be noticed.
    EXPECT_EQ(summaries[0], "branch: " + std::string(1'000'000, 'x'));
    EXPECT_EQ(summaries[1], "");  // an indented line loses its indentation
    EXPECT_EQ(summaries[2], "pr+ #1");
    EXPECT_EQ(summaries[3], std::string(1'000'000, '='));
    const std::string digits(100'000, '7');
    // Numbers too large to convert keep both their digits and their unit, in the "bytes" form as
    // well as after the key.
    EXPECT_TRUE(summaries[4].starts_with(digits + " bytes\nsize: " + digits + "\n")) << summaries[4].substr(0, 80);
    // At the other end of the same text, each "2048 bytes " still turns into "2K ", so the huge
    // numbers before them did not stop the scan.
    EXPECT_TRUE(summaries[4].ends_with(repeated("2K ", 100'000))) << summaries[4].substr(summaries[4].size() - 80);
    EXPECT_EQ(summaries[5], std::string(1'000'000, ' '));
    // Invalid UTF-8 from C++ callers: no crash, and bytes nobody cut come back.
    for (const std::string_view odd : {"\xFF\xFE 2048 bytes", "size: \xC3", "\"size\": 12\xE2\x82", "diff -r \xFF -r \xFE",
                                       "\xF0\x9F Created PR #1", "HEAD@{\xFF}: commit: \xC3"}) {
        // The results are ignored: for these bytes the test only asks that each call returns.
        summarize_vcs_command(odd);
        normalize_sizes(odd);
        add_revision_summary(odd, std::string(odd));
    }
    // Revisions are copied as raw bytes, without being decoded or replaced.
    EXPECT_EQ(collect_revision_lines("diff -r \xFF -r \xFE"), std::vector<std::string>{"revs: \xFF -> \xFE"});
}

TEST(VcsLineSummaryBadInput, ValidUtf8StaysValid) {
    std::mt19937 random(7);
    std::uniform_int_distribution<std::size_t> piece(0, std::size(kPieces) - 1);
    std::uniform_int_distribution<int> length(0, 10);
    // Characters of two, three and four bytes, placed next to the words the rules cut at. A cut at
    // a wrong byte offset would leave half a character and fail the checks below.
    constexpr std::string_view kMore[] = {"\xE2\x9C\x93", "\xF0\x9F\x9A\x80", "\xC3\xA9", "size: ", "2048 bytes", "\n"};
    std::uniform_int_distribution<std::size_t> more(0, std::size(kMore) - 1);
    for (int i = 0; i < 50000; ++i) {
        std::string line;
        // n counts down, so the places where it is 9, 6 or 3 take a piece from kMore; a line of
        // ten pieces has three of them. The line end among these pieces also gives texts of
        // several lines.
        for (int n = length(random); n > 0; --n) line += (n % 3 == 0) ? kMore[more(random)] : kPieces[piece(random)];
        // kPieces contains the lone byte 0xFF, and the promise covers valid input only, so lines
        // holding it are passed over.
        if (!is_valid_utf8(line)) continue;
        ASSERT_TRUE(is_valid_utf8(summarize_vcs_command(line))) << line;
        ASSERT_TRUE(is_valid_utf8(normalize_sizes(line))) << line;
        // The line serves both as the original text and as its compacted form, so collecting and
        // inserting are both run on it.
        ASSERT_TRUE(is_valid_utf8(add_revision_summary(line, line))) << line;
    }
}

TEST(VcsRevisionLinesBadInput, LinearOnLargeTexts) {
    // Keeps the number of lines with the texts, because the expected counts below are computed
    // from it at each size.
    struct Texts {
        std::size_t lines;
        std::string many, same, compacted;
    };
    const auto texts = [](std::size_t lines) {
        std::string many = "hg diff -r 1 -r 2\n";
        // Each line names a different pair, so the list of collected lines grows with the text. A
        // search through that whole list for every new line would show up as quadratic growth.
        for (std::size_t i = 0; i < lines; ++i) many += "diff -r " + std::to_string(i) + " -r " + std::to_string(i + 1) + " f.c\n";
        // The second text is the opposite case: the same two lines over and over, which must
        // reduce to two entries. The third stands in for a compacted body without any revision.
        return Texts{lines, many, "hg diff\n" + repeated("diff -r 1 -r 2 f.c\n--- f.c\t(revision 1)\n", lines),
                     repeated("line\n", lines)};
    };
    // The work is repeated at growing sizes, and the checks inside use t.lines so that they hold
    // at each of them.
    EXPECT_TRUE(grows_linearly(25'000, texts, [](const Texts& t) {
        const std::string result = add_revision_summary(t.many, "hg diff -r 1 -r 2\n" + t.compacted);
        // One command line, t.lines body lines and t.lines different pairs make 2 * t.lines + 1
        // lines. The result has no final line end, which leaves 2 * t.lines line ends.
        EXPECT_EQ(std::ranges::count(result, '\n'), static_cast<std::ptrdiff_t>(2 * t.lines));
        // The two entries are "revs: 1 -> 2" from the diff lines and "old-rev: 1" from the file
        // headers.
        EXPECT_EQ(collect_revision_lines(t.same).size(), 2u);
        // The final line end is dropped, hence the minus one. "revs: 1 -> 2" has 12 characters and
        // "old-rev: 1" has 10, and with a line end for each that makes 24.
        EXPECT_EQ(add_revision_summary(t.same, t.compacted).size(), t.compacted.size() - 1 + 24);
    }));
}

}  // namespace
}  // namespace brevora
