// The compaction mode of the "vcs" plugin: each kind's route table row by row (with recording
// fakes for the tool modules' operations), the passes after the compactor, the guard and the
// finishing steps, real git transcripts, and the whole pipeline with the host's context set.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/dictionary_manager/dictionary_manager.hpp"
#include "core/utils/arena.hpp"
#include "core/utils/text_utils.hpp"
#include "core/utils/unicode.hpp"
#include "core/utils/utf8.hpp"
#include "dispatch_test_support.hpp"
#include "fixtures.hpp"
#include "linear_growth.hpp"
#include "plugin_test_support.hpp"
#include "plugins/vcs_git_plugin/methods/git_command_runner.hpp"
#include "plugins/vcs_git_plugin/methods/git_subcommand_dispatch.hpp"
#include "plugins/vcs_plugin/vcs_ai_routing.hpp"
#include "plugins/vcs_plugin/vcs_datetime_indent.hpp"
#include "plugins/vcs_plugin/vcs_mode_hint.hpp"
#include "plugins/vcs_plugin/vcs_plugin.hpp"
#include "plugins/vcs_plugin/vcs_tool_operations.hpp"

namespace brevora {
namespace {

using testing_support::make_slice;
using testing_support::TestContext;
using K = VcsOutputKind;
using T = VcsTool;

// Builds a plugin whose sources supply no setting: the first is empty, the lookup finds nothing
// for whatever name it is asked, and the last callback ignores what it receives. The expected
// texts therefore rest on the defaults alone.
VcsPlugin defaults_plugin() {
    return VcsPlugin(VcsConfigSources{
        std::nullopt, [](std::string_view) -> std::optional<std::string> { return std::nullopt; },
        [](std::string_view) {}});
}

// The parts of a compress result that the tests compare. The mode and the tool come from the
// output's metadata and are empty strings when their key is absent.
struct Compressed {
    std::string text;
    std::string mode;
    std::string tool;
};

// compress with the compaction mode on and the hint kind given.
Compressed compress_for_ai(const VcsPlugin& plugin, std::string_view text, std::uint8_t hint,
                           DictionaryManager* manager = nullptr) {
    // The hint and the compaction switch reach the plugin through this scoped object and not
    // through an argument, so it has to exist before compress is called and stay alive until the
    // call returns.
    const ScopedVcsModeHint context(hint, true);
    TestContext call(manager);
    const PluginOutput output = plugin.compress(make_slice(text), call.ctx);
    // An EXPECT is used because the fatal ASSERT form cannot stand in a function that returns a
    // value. If there is no token at all, the at call below throws, so the test still ends there.
    EXPECT_EQ(output.tokens.size(), 1u);
    const auto& metadata = output.metadata.value();
    // A missing key reads as an empty string, so it appears as a failed comparison in the calling
    // test and not as an access through the end iterator.
    const auto value = [&](const char* key) {
        const auto it = metadata.find(key);
        return it == metadata.end() ? std::string() : it->second;
    };
    return {output.tokens.at(0).text, value("mode"), value("tool")};
}

// ---- Real transcripts -------------------------------------------------------------------------

// Each git transcript with the compaction mode on: the mode, and the text reviewed and checked in
// beside it as expected/<name>.ai.
TEST(VcsAiRouting, GitTranscripts) {
    const VcsPlugin plugin = defaults_plugin();
    // A hint of 0 leaves the choice of kind to the tests on the text itself. Only the last two
    // transcripts below carry another hint, 2 for a log and 4 for the other kind.
    struct Case {
        const char* name;
        std::uint8_t hint;
        const char* mode;
    };
    const Case cases[] = {
        {"checkout_branch", 0, "ai-compact"},   // the checkout parser and the guard only
        {"status_tree", 0, "ai-compact"},       // five paths under src/ folded into a tree
        {"diff_patch", 0, "ai-compact-diff"},
        {"log_full", 0, "ai-compact-log"},
        {"log_graph_long", 0, "ai-compact-log"},  // slashes inside the commit lines stay
        {"show", 0, "ai-compact-show"},
        {"blame", 0, "ai-compact-other"},
        {"stash_list", 0, "ai-compact-log"},  // the stash parser declines the listing: unchanged
        {"stash_pop", 0, "ai-compact"},
        {"rebase_todo", 0, "ai-compact-log"},
        {"worktree_list", 0, "ai-compact-other"},
        {"grep", 0, "ai-compact-other"},
        {"reflog_long", 2, "ai-compact-log"},
        {"help", 4, "ai-compact-other"},
    };
    const std::filesystem::path git = testing_support::test_data_dir() / "vcs" / "git";
    // The comparison is byte for byte, so blank lines and the final newline in the checked-in file
    // count as well. A change that alters the compaction on purpose has to come with new expected
    // files.
    for (const Case& c : cases) {
        const std::string text = testing_support::read_file_bytes(git / (std::string(c.name) + ".txt"));
        const Compressed out = compress_for_ai(plugin, text, c.hint);
        EXPECT_EQ(out.mode, c.mode) << c.name;
        EXPECT_EQ(out.text, testing_support::read_file_bytes(git / "expected" / (std::string(c.name) + ".ai"))) << c.name;
    }
    // Without the hints the kind tests alone send these two to the generic fallback.
    for (const char* name : {"reflog_long", "help"}) {
        const std::string text = testing_support::read_file_bytes(git / (std::string(name) + ".txt"));
        // Shows that the hint, and nothing in the text, gave these two transcripts their mode in
        // the table above.
        EXPECT_EQ(compress_for_ai(plugin, text, 0).mode, "ai-compact-generic") << name;
    }
}

// A status, a log and a diff transcript of every other tool (and its other kind where it has
// one), with the compaction mode on and a dictionary to write path references to: the tool, the
// mode, and the text reviewed and checked in beside the transcript as expected/<name>.ai. The
// code-hosting programs are detected as git and take their module's compactor by program.
TEST(VcsAiRouting, ToolTranscripts) {
    const VcsPlugin plugin = defaults_plugin();
    // The tool column is the detected tool, not the folder: the rows from gh down to gerrit expect
    // git. The hint is 0 wherever the text alone is enough to find the kind.
    struct Case {
        const char* folder;
        const char* name;
        std::uint8_t hint;
        const char* tool;
        const char* mode;
    };
    const Case cases[] = {
        {"svn", "status", 0, "svn", "ai-compact"},
        {"svn", "log", 0, "svn", "ai-compact-log"},  // the paths under /trunk/src share a legend entry
        {"svn", "diff_props", 0, "svn", "ai-compact-diff"},  // header revisions on top; the hunk as printed
        {"svn", "info", 0, "svn", "ai-compact-other"},
        {"hg", "status", 0, "hg", "ai-compact"},
        {"hg", "log", 0, "hg", "ai-compact-log"},
        {"hg", "diff", 0, "hg", "ai-compact-diff"},  // one "-r" per file: no revision summary
        {"hg", "merge", 1, "hg", "ai-compact"},      // no block test holds: the hint picks the kind
        {"hg", "shelve", 2, "hg", "ai-compact-log"},
        {"p4", "opened", 0, "p4", "ai-compact"},
        {"p4", "changes", 0, "p4", "ai-compact-log"},
        {"p4", "describe", 0, "p4", "ai-compact-diff"},  // the change line comes back as a summary
        {"p4", "fstat", 0, "p4", "ai-compact-other"},
        {"cvs", "status", 0, "cvs", "ai-compact"},
        {"cvs", "log", 0, "cvs", "ai-compact-log"},
        {"cvs", "diff", 0, "cvs", "ai-compact-diff"},
        {"cvs", "history", 0, "cvs", "ai-compact-log-cvs-history"},  // records lose their time of day
        {"bzr", "status", 0, "bzr", "ai-compact"},
        {"bzr", "log", 0, "bzr", "ai-compact-log"},
        {"bzr", "diff", 0, "bzr", "ai-compact-diff"},
        {"fossil", "status", 0, "fossil", "ai-compact"},
        {"fossil", "timeline", 0, "fossil", "ai-compact-log"},
        {"fossil", "diff", 0, "fossil", "ai-compact-diff"},
        {"darcs", "status", 0, "darcs", "ai-compact"},
        {"darcs", "log", 0, "darcs", "ai-compact-log"},
        {"darcs", "diff", 0, "darcs", "ai-compact-diff"},
        {"gh", "pr_list", 1, "git", "ai-compact"},
        {"gh", "run_list", 2, "git", "ai-compact-log"},
        {"glab", "mr_list", 1, "git", "ai-compact"},
        {"az", "pipelines_list", 2, "git", "ai-compact-log"},
        {"bitbucket", "pr_list", 1, "git", "ai-compact"},
        {"repo", "status", 1, "git", "ai-compact"},
        {"repo", "diff", 0, "git", "ai-compact-diff"},
        {"gerrit", "push", 1, "git", "ai-compact"},
        {"gerrit", "push_rejected", 1, "git", "ai-compact"},
    };
    const std::filesystem::path vcs = testing_support::test_data_dir() / "vcs";
    for (const Case& c : cases) {
        const std::filesystem::path folder = vcs / c.folder;
        const std::string label = fmt::format("{}/{}", c.folder, c.name);
        const std::string text = testing_support::read_file_bytes(folder / (std::string(c.name) + ".txt"));
        // Each transcript gets a new dictionary. With a shared one, entries left by an earlier
        // transcript could change the references written for a later one, and the expected files
        // would depend on the order of the rows.
        DictionaryManager manager;
        const Compressed out = compress_for_ai(plugin, text, c.hint, &manager);
        // The label holds folder and name, because names such as status and diff recur in many
        // folders and would not identify the failing row.
        EXPECT_EQ(out.tool, c.tool) << label;
        EXPECT_EQ(out.mode, c.mode) << label;
        const std::filesystem::path expected = folder / "expected" / (std::string(c.name) + ".ai");
        EXPECT_EQ(out.text, testing_support::read_file_bytes(expected)) << label;
    }
}

// Compaction shortens failure lines but never loses one: every failure word that a transcript of
// these tools holds is still in its compacted text, whatever the hint kind.
TEST(VcsAiRouting, ToolTranscriptsKeepTheirFailureWords) {
    const VcsPlugin plugin = defaults_plugin();
    const std::filesystem::path vcs = testing_support::test_data_dir() / "vcs";
    for (const char* folder : {"svn", "hg", "p4", "cvs", "bzr", "fossil", "darcs", "gh", "glab", "az", "bitbucket",
                               "repo", "gerrit"}) {
        for (const auto& entry : std::filesystem::directory_iterator(vcs / folder)) {
            // The iterator does not descend into subfolders, and this skips whatever else lies
            // beside the transcripts, such as the folder of expected texts. A new .txt file in one
            // of these folders is picked up without a change here.
            if (entry.path().extension() != ".txt") continue;
            const std::string text = testing_support::read_file_bytes(entry.path());
            // Input and output are both lowered, so a failure word may change its case on the way,
            // as from ERROR to error, and still count as kept.
            const std::string lowered = to_ascii_lower(text);
            // Most of these hints do not fit the transcript at hand. That is intended: a wrong
            // hint may choose a less suitable compactor, but the failure words must survive it.
            for (std::uint8_t hint = 0; hint <= 4; ++hint) {
                DictionaryManager manager;
                const std::string out = to_ascii_lower(compress_for_ai(plugin, text, hint, &manager).text);
                for (const char* word : {"error", "fatal", "conflict", "abort", "failed", "rejected"}) {
                    // Only words that the input holds are required of the output. One surviving
                    // occurrence is enough; the number of occurrences is not compared.
                    if (!contains(lowered, word)) continue;
                    EXPECT_TRUE(contains(out, word))
                        << entry.path() << " hint " << int{hint} << " lost " << word << ":\n" << out;
                }
            }
        }
    }
}

TEST(VcsAiRouting, ShowOutputWithoutATool) {
    const VcsPlugin plugin = defaults_plugin();
    // The first line names no tool, yet a commit header and a file summary follow, and that is
    // what leads to the show fallback. In the result the twelve-digit id is cut to its first ten
    // digits, the author becomes a short handle, and the message and the summary join the same
    // line.
    const std::string text =
        "Release notes for the team\ncommit 1a2b3c4d5e6f\nAuthor: Jane Doe <jane@example.com>\n\n    Ship the parser\n\n"
        " src/parser.c | 20 ++++++++++++++++++++\n 1 file changed, 20 insertions(+)\n";
    const Compressed out = compress_for_ai(plugin, text, 0);
    EXPECT_EQ(out.mode, "ai-compact-show-fallback");
    // The runner heads the parser's lines with the first line, which the show parser also keeps.
    EXPECT_EQ(out.text,
              "Release notes for the team\nRelease notes for the team\n1a2b3c4d5e @jane Ship the parser src/parser.c | "
              "20 ++++++++++++++++++++ 1 file changed, 20 insertions(+)\n");
}

// ---- Hints and the guard ----------------------------------------------------------------------

TEST(VcsAiRouting, HintKindsWidenTheKind) {
    const VcsPlugin plugin = defaults_plugin();
    // The first line names git but a sub-command that no route knows, and the rest is bare paths.
    // The text alone thus decides little, and the mode follows the hint.
    const std::string listing = "git frobnicate\nsrc/a.c\nsrc/b.c\n";
    struct Case {
        std::uint8_t hint;
        const char* mode;
    };
    // A diff hint keeps a bare path listing out of the status kind.
    for (const Case& c : {Case{0, "ai-compact-generic"}, Case{1, "ai-compact"}, Case{2, "ai-compact-log"},
                          Case{3, "ai-compact-diff"}, Case{4, "ai-compact-other"}, Case{9, "ai-compact-generic"}}) {
        // A hint outside 1 to 4, here 9, acts like no hint and gives the same generic mode as 0.
        EXPECT_EQ(compress_for_ai(plugin, listing, c.hint).mode, c.mode) << int{c.hint};
    }
    // Short status lines alone are a path listing: the diff hint takes them out of the status kind.
    const std::string short_status = "M  src/it's.c\n?? src/new.c\n";
    EXPECT_EQ(compress_for_ai(plugin, short_status, 0).mode, "ai-compact");
    EXPECT_EQ(compress_for_ai(plugin, short_status, 1).mode, "ai-compact");
    // The same two lines give the status mode with hints 0 and 1, so the diff hint does more here
    // than fill a gap: it overrides a kind that the text had already earned.
    EXPECT_EQ(compress_for_ai(plugin, short_status, 3).mode, "ai-compact-diff");
    // Without a tool a hint changes nothing.
    EXPECT_EQ(compress_for_ai(plugin, "hello there\n", 1).mode, "ai-compact-generic");
}

TEST(VcsAiRouting, LongerResultsGiveTheInputAndItsFinishing) {
    // Starts from the real operations and replaces a single member, so everything around the svn
    // diff compactor behaves as usual. The scoped object below installs the table and has to
    // outlive the call under test.
    VcsToolOperations fake = vcs_tool_operations();
    // Returning the text twice makes the answer longer than the input for any text that is not
    // empty, which is what makes the guard step in.
    fake.compact_svn_diff_for_ai = [](std::string_view text) { return std::string(text) + std::string(text); };
    const ScopedVcsToolOperations use(fake);
    const VcsTextOptions options;
    Arena arena;
    // The text has no final newline, and the expected result has none either, so falling back to
    // the input must not add one.
    const std::string text = "svn diff\nIndex: a.c\n===\n--- a.c\t(revision 6)\n+++ a.c\t(working copy)\n-x\n+y";
    const VcsAiCompaction out = compact_vcs_output_for_ai(options, VcsProbeText(text), T::Svn, K::Diff, nullptr, arena);
    // The mode still names the diff route although its answer was dropped: the guard replaces the
    // text and leaves the mode alone.
    EXPECT_EQ(out.mode, "ai-compact-diff");
    EXPECT_EQ(out.text, text);
}

// ---- Every row of the routing tables ----------------------------------------------------------

// Six lines that use one path: often enough for the dictionary pass to list it once.
const std::string kUses =
    "a/ src/module/inner/file.c\nb/ src/module/inner/file.c\nc/ src/module/inner/file.c\n"
    "d/ src/module/inner/file.c\ne/ src/module/inner/file.c\nf/ src/module/inner/file.c\n";

// Every text operation of the tool modules answers with its own name, a size and the path uses.
#define BREVORA_FAKE(member) \
    fake.member = [](std::string_view) { return std::string(#member " 2048 bytes\n") + kUses; };

// Returns the real table with the members below replaced by fakes. Each fake ignores its input and
// answers with a first line such as "svn_lock_parser 2048 bytes", followed by the six path uses.
// The name shows which route was taken, the size shows whether sizes are normalised, and the
// repeated path gives the dictionary pass something to list.
VcsToolOperations naming_fakes() {
    VcsToolOperations fake = vcs_tool_operations();
    // Every operation that a row of kModuleRows names has to be replaced here as well. Otherwise
    // the real one would answer, its text would not carry the member's name, and the row would
    // fail.
    BREVORA_FAKE(compact_gh_log_for_ai) BREVORA_FAKE(compact_gh_other_for_ai) BREVORA_FAKE(compact_glab_log_for_ai)
    BREVORA_FAKE(compact_glab_other_for_ai) BREVORA_FAKE(compact_az_log_for_ai) BREVORA_FAKE(compact_az_other_for_ai)
    BREVORA_FAKE(compact_bitbucket_log_for_ai) BREVORA_FAKE(compact_bitbucket_other_for_ai)
    BREVORA_FAKE(compact_repo_status_for_ai) BREVORA_FAKE(compact_repo_other_for_ai)
    BREVORA_FAKE(compact_gerrit_log_for_ai) BREVORA_FAKE(compact_gerrit_other_for_ai)
    BREVORA_FAKE(compact_svn_diff_for_ai) BREVORA_FAKE(compact_svn_log_for_ai) BREVORA_FAKE(compact_svn_commit_for_ai)
    BREVORA_FAKE(compact_svn_merge_enhanced) BREVORA_FAKE(compact_svn_blame_for_ai) BREVORA_FAKE(compact_svn_list_for_ai)
    BREVORA_FAKE(compact_svn_prop_for_ai) BREVORA_FAKE(compact_svn_info_for_ai) BREVORA_FAKE(compact_svn_other_for_ai)
    BREVORA_FAKE(svn_update_parser) BREVORA_FAKE(svn_switch_parser) BREVORA_FAKE(svn_relocate_parser)
    BREVORA_FAKE(svn_lock_parser) BREVORA_FAKE(svn_unlock_parser) BREVORA_FAKE(svn_revert_parser)
    BREVORA_FAKE(svn_cleanup_parser) BREVORA_FAKE(svn_resolve_parser) BREVORA_FAKE(svn_export_parser)
    BREVORA_FAKE(svn_status_parser)
    BREVORA_FAKE(compact_hg_status_for_ai) BREVORA_FAKE(compact_hg_diff_for_ai) BREVORA_FAKE(compact_hg_log_family_for_ai)
    BREVORA_FAKE(compact_hg_other_for_ai) BREVORA_FAKE(compact_hg_shelve_enhanced) BREVORA_FAKE(compact_hg_graft_enhanced)
    BREVORA_FAKE(compact_hg_histedit_enhanced) BREVORA_FAKE(hg_clone_parser) BREVORA_FAKE(hg_update_parser)
    BREVORA_FAKE(hg_merge_parser) BREVORA_FAKE(hg_rollback_parser) BREVORA_FAKE(hg_backout_parser)
    BREVORA_FAKE(hg_shelve_parser) BREVORA_FAKE(hg_phase_parser) BREVORA_FAKE(hg_bookmarks_parser)
    BREVORA_FAKE(hg_tag_parser) BREVORA_FAKE(hg_pull_parser) BREVORA_FAKE(hg_push_parser) BREVORA_FAKE(hg_commit_parser)
    BREVORA_FAKE(hg_branches_parser) BREVORA_FAKE(hg_copy_parser) BREVORA_FAKE(hg_move_parser)
    BREVORA_FAKE(hg_purge_parser) BREVORA_FAKE(hg_archive_parser) BREVORA_FAKE(hg_verify_parser)
    BREVORA_FAKE(hg_identify_parser) BREVORA_FAKE(hg_paths_parser) BREVORA_FAKE(hg_config_parser)
    BREVORA_FAKE(hg_summarize_parser) BREVORA_FAKE(hg_transplant_parser)
    BREVORA_FAKE(compact_p4_status_for_ai) BREVORA_FAKE(compact_p4_diff_for_ai)
    BREVORA_FAKE(compact_p4_log_family_for_ai) BREVORA_FAKE(compact_p4_other_for_ai)
    BREVORA_FAKE(compact_cvs_status_for_ai) BREVORA_FAKE(compact_cvs_diff_for_ai)
    BREVORA_FAKE(compact_cvs_log_family_for_ai) BREVORA_FAKE(compact_cvs_other_for_ai)
    BREVORA_FAKE(compact_cvs_history_lines) BREVORA_FAKE(cvs_update_parser) BREVORA_FAKE(cvs_edit_parser)
    BREVORA_FAKE(cvs_commit_parser) BREVORA_FAKE(cvs_tag_parser)
    BREVORA_FAKE(compact_bzr_status_for_ai) BREVORA_FAKE(compact_bzr_diff_for_ai)
    BREVORA_FAKE(compact_bzr_log_family_for_ai) BREVORA_FAKE(compact_bzr_other_for_ai) BREVORA_FAKE(bzr_resolve_parser)
    BREVORA_FAKE(bzr_pull_parser) BREVORA_FAKE(bzr_push_parser) BREVORA_FAKE(bzr_merge_parser)
    BREVORA_FAKE(bzr_branch_parser)
    BREVORA_FAKE(compact_fossil_status_for_ai) BREVORA_FAKE(compact_fossil_diff_for_ai)
    BREVORA_FAKE(compact_fossil_log_family_for_ai) BREVORA_FAKE(compact_fossil_other_for_ai)
    BREVORA_FAKE(fossil_changes_parser) BREVORA_FAKE(fossil_timeline_parser) BREVORA_FAKE(fossil_undo_parser)
    BREVORA_FAKE(fossil_stash_parser) BREVORA_FAKE(fossil_merge_parser) BREVORA_FAKE(fossil_sync_parser)
    BREVORA_FAKE(compact_darcs_status_for_ai) BREVORA_FAKE(compact_darcs_diff_for_ai)
    BREVORA_FAKE(compact_darcs_log_family_for_ai) BREVORA_FAKE(compact_darcs_other_for_ai)
    BREVORA_FAKE(darcs_whatsnew_parser) BREVORA_FAKE(darcs_record_parser) BREVORA_FAKE(darcs_amend_parser)
    BREVORA_FAKE(darcs_obliterate_parser)
    return fake;
}
#undef BREVORA_FAKE

// One row of the routing table: for this kind and tool, an echoed command line with this
// sub-command has to lead to the named operation.
struct RowCase {
    K kind;
    std::optional<T> tool;
    const char* command;   // the echoed command line
    // The name is compared as text with what the fakes print, so the compiler does not check it.
    // Renaming a member means changing the string here too.
    const char* operation;  // the member that must receive the text
};

// The rows of the tool modules in table order, one case each (an "otherwise" row with a
// sub-command no earlier row names).
const std::vector<RowCase> kModuleRows = {
    {K::Status, T::Git, "gerrit status", "compact_gerrit_log_for_ai"},
    {K::Status, T::Git, "repo status", "compact_repo_status_for_ai"},
    {K::Status, T::Git, "gh pr status", "compact_gh_log_for_ai"},
    {K::Status, T::Git, "glab mr list", "compact_glab_log_for_ai"},
    {K::Status, T::Git, "az repos pr list", "compact_az_log_for_ai"},
    {K::Status, T::Git, "bitbucket pr list", "compact_bitbucket_log_for_ai"},
    {K::Status, T::Svn, "svn update", "svn_update_parser"},
    {K::Status, T::Svn, "svn switch ^/b", "svn_switch_parser"},
    {K::Status, T::Svn, "svn relocate x", "svn_relocate_parser"},
    {K::Status, T::Svn, "svn lock a.c", "svn_lock_parser"},
    {K::Status, T::Svn, "svn unlock a.c", "svn_unlock_parser"},
    {K::Status, T::Svn, "svn revert a.c", "svn_revert_parser"},
    {K::Status, T::Svn, "svn cleanup", "svn_cleanup_parser"},
    {K::Status, T::Svn, "svn resolve a.c", "svn_resolve_parser"},
    {K::Status, T::Svn, "svn export x", "svn_export_parser"},
    {K::Status, T::Svn, "svn status", "svn_status_parser"},
    {K::Status, T::Hg, "hg clone x", "hg_clone_parser"},
    {K::Status, T::Hg, "hg update", "hg_update_parser"},
    {K::Status, T::Hg, "hg merge", "hg_merge_parser"},
    {K::Status, T::Hg, "hg rollback", "hg_rollback_parser"},
    {K::Status, T::Hg, "hg backout x", "hg_backout_parser"},
    {K::Status, T::Hg, "hg shelve", "hg_shelve_parser"},
    {K::Status, T::Hg, "hg phase", "hg_phase_parser"},
    {K::Status, T::Hg, "hg bookmarks", "hg_bookmarks_parser"},
    {K::Status, T::Hg, "hg tag v1", "hg_tag_parser"},
    {K::Status, T::Hg, "hg status", "compact_hg_status_for_ai"},
    {K::Status, T::P4, "p4 opened", "compact_p4_status_for_ai"},
    {K::Status, T::Cvs, "cvs update", "cvs_update_parser"},
    {K::Status, T::Cvs, "cvs edit a.c", "cvs_edit_parser"},
    {K::Status, T::Cvs, "cvs status", "compact_cvs_status_for_ai"},
    {K::Status, T::Bzr, "bzr resolve", "bzr_resolve_parser"},
    {K::Status, T::Bzr, "bzr status", "compact_bzr_status_for_ai"},
    {K::Status, T::Fossil, "fossil changes", "fossil_changes_parser"},
    {K::Status, T::Fossil, "fossil status", "compact_fossil_status_for_ai"},
    {K::Status, T::Darcs, "darcs whatsnew", "darcs_whatsnew_parser"},
    {K::Status, T::Darcs, "darcs status", "compact_darcs_status_for_ai"},

    {K::Diff, T::Git, "repo diff", "compact_repo_other_for_ai"},
    {K::Diff, T::Svn, "svn diff", "compact_svn_diff_for_ai"},
    {K::Diff, T::Hg, "hg diff", "compact_hg_diff_for_ai"},
    {K::Diff, T::P4, "p4 diff", "compact_p4_diff_for_ai"},
    {K::Diff, T::Cvs, "cvs diff", "compact_cvs_diff_for_ai"},
    {K::Diff, T::Bzr, "bzr diff", "compact_bzr_diff_for_ai"},
    {K::Diff, T::Fossil, "fossil diff", "compact_fossil_diff_for_ai"},
    {K::Diff, T::Darcs, "darcs diff", "compact_darcs_diff_for_ai"},

    {K::Log, T::Git, "gh run list", "compact_gh_log_for_ai"},
    {K::Log, T::Git, "glab ci list", "compact_glab_log_for_ai"},
    {K::Log, T::Git, "az pipelines runs list", "compact_az_log_for_ai"},
    {K::Log, T::Git, "bitbucket pipeline list", "compact_bitbucket_log_for_ai"},
    {K::Log, T::Git, "repo sync", "compact_repo_other_for_ai"},
    {K::Log, T::Git, "gerrit log", "compact_gerrit_log_for_ai"},
    {K::Log, T::Svn, "svn commit -m x", "compact_svn_commit_for_ai"},
    {K::Log, T::Svn, "svn switch ^/b", "svn_switch_parser"},
    {K::Log, T::Svn, "svn relocate x", "svn_relocate_parser"},
    {K::Log, T::Svn, "svn merge ^/b", "compact_svn_merge_enhanced"},
    {K::Log, T::Svn, "svn log", "compact_svn_log_for_ai"},
    {K::Log, T::Hg, "hg clone x", "hg_clone_parser"},
    {K::Log, T::Hg, "hg pull", "hg_pull_parser"},
    {K::Log, T::Hg, "hg push", "hg_push_parser"},
    {K::Log, T::Hg, "hg commit -m x", "hg_commit_parser"},
    {K::Log, T::Hg, "hg merge", "hg_merge_parser"},
    {K::Log, T::Hg, "hg rollback", "hg_rollback_parser"},
    {K::Log, T::Hg, "hg backout x", "hg_backout_parser"},
    {K::Log, T::Hg, "hg shelve", "compact_hg_shelve_enhanced"},
    {K::Log, T::Hg, "hg graft x", "compact_hg_graft_enhanced"},
    {K::Log, T::Hg, "hg histedit", "compact_hg_histedit_enhanced"},
    {K::Log, T::Hg, "hg phase", "hg_phase_parser"},
    {K::Log, T::Hg, "hg bookmarks", "hg_bookmarks_parser"},
    {K::Log, T::Hg, "hg tag v1", "hg_tag_parser"},
    {K::Log, T::Hg, "hg branches", "hg_branches_parser"},
    {K::Log, T::Hg, "hg log", "compact_hg_log_family_for_ai"},
    {K::Log, T::P4, "p4 changes", "compact_p4_log_family_for_ai"},
    {K::Log, T::Cvs, "cvs commit -m x", "cvs_commit_parser"},
    {K::Log, T::Cvs, "cvs tag v1", "cvs_tag_parser"},
    {K::Log, T::Cvs, "cvs log", "compact_cvs_log_family_for_ai"},
    {K::Log, T::Bzr, "bzr pull", "bzr_pull_parser"},
    {K::Log, T::Bzr, "bzr push", "bzr_push_parser"},
    {K::Log, T::Bzr, "bzr merge", "bzr_merge_parser"},
    {K::Log, T::Bzr, "bzr branch x", "bzr_branch_parser"},
    {K::Log, T::Bzr, "bzr log", "compact_bzr_log_family_for_ai"},
    {K::Log, T::Fossil, "fossil timeline", "fossil_timeline_parser"},
    {K::Log, T::Fossil, "fossil undo", "fossil_undo_parser"},
    {K::Log, T::Fossil, "fossil stash", "fossil_stash_parser"},
    {K::Log, T::Fossil, "fossil merge x", "fossil_merge_parser"},
    {K::Log, T::Fossil, "fossil sync", "fossil_sync_parser"},
    {K::Log, T::Fossil, "fossil info", "compact_fossil_log_family_for_ai"},
    {K::Log, T::Darcs, "darcs record", "darcs_record_parser"},
    {K::Log, T::Darcs, "darcs amend", "darcs_amend_parser"},
    {K::Log, T::Darcs, "darcs obliterate", "darcs_obliterate_parser"},
    {K::Log, T::Darcs, "darcs whatsnew", "darcs_whatsnew_parser"},
    {K::Log, T::Darcs, "darcs log", "compact_darcs_log_family_for_ai"},

    {K::Other, T::Git, "gh pr view 1", "compact_gh_other_for_ai"},
    {K::Other, T::Git, "glab mr view 1", "compact_glab_other_for_ai"},
    {K::Other, T::Git, "az repos show", "compact_az_other_for_ai"},
    {K::Other, T::Git, "bitbucket repo view", "compact_bitbucket_other_for_ai"},
    {K::Other, T::Git, "repo info", "compact_repo_other_for_ai"},
    {K::Other, T::Git, "gerrit query x", "compact_gerrit_other_for_ai"},
    {K::Other, T::Svn, "svn blame a.c", "compact_svn_blame_for_ai"},
    {K::Other, T::Svn, "svn list", "compact_svn_list_for_ai"},
    {K::Other, T::Svn, "svn propget p", "compact_svn_prop_for_ai"},
    {K::Other, T::Svn, "svn proplist", "compact_svn_prop_for_ai"},
    {K::Other, T::Svn, "svn info", "compact_svn_info_for_ai"},
    {K::Other, T::Svn, "svn mkdir x", "compact_svn_other_for_ai"},
    {K::Other, T::Hg, "hg copy a b", "hg_copy_parser"},
    {K::Other, T::Hg, "hg move a b", "hg_move_parser"},
    {K::Other, T::Hg, "hg purge", "hg_purge_parser"},
    {K::Other, T::Hg, "hg archive x", "hg_archive_parser"},
    {K::Other, T::Hg, "hg verify", "hg_verify_parser"},
    {K::Other, T::Hg, "hg identify", "hg_identify_parser"},
    {K::Other, T::Hg, "hg paths", "hg_paths_parser"},
    {K::Other, T::Hg, "hg config", "hg_config_parser"},
    {K::Other, T::Hg, "hg summarize", "hg_summarize_parser"},
    {K::Other, T::Hg, "hg transplant x", "hg_transplant_parser"},
    {K::Other, T::Hg, "hg files", "compact_hg_other_for_ai"},
    {K::Other, T::P4, "p4 where", "compact_p4_other_for_ai"},
    {K::Other, T::Cvs, "cvs annotate", "compact_cvs_other_for_ai"},
    {K::Other, T::Bzr, "bzr info", "compact_bzr_other_for_ai"},
    {K::Other, T::Fossil, "fossil ls", "compact_fossil_other_for_ai"},
    {K::Other, T::Darcs, "darcs show", "compact_darcs_other_for_ai"},

    {K::CvsHistory, T::Cvs, "cvs history", "compact_cvs_history_lines"},
};

// Calls the router with the kind and the tool given, so the detection steps that the plugin runs
// first take no part and a failure points at the routing or the later passes. The arena ends with
// this function while the callers go on to read the result, so the result may not refer to memory
// inside it.
VcsAiCompaction route_for_ai(K kind, std::optional<T> tool, const std::string& text, DictionaryManager* manager) {
    Arena arena;
    return compact_vcs_output_for_ai(VcsTextOptions{}, VcsProbeText(text), tool, kind, manager, arena);
}

// The body has to be longer than a fake's answer, or the guard would return the input and hide the
// operation's name. One set of uses is 6 lines of 27 bytes, 162 in all. The body holds two sets,
// 324 bytes, and a long line, while an answer is one set and a short first line, roughly 200
// bytes. This constant is built from kUses and has to stay below it, since both are initialised in
// the order they are written.
const std::string kBody = kUses + kUses + "a body line that is long enough for the operation's answer to be shorter\n";

TEST(VcsAiRouting, EveryModuleRowReachesItsOperation) {
    // The fakes stay installed for the whole loop, and the real operations are not needed between
    // rows.
    const ScopedVcsToolOperations use(naming_fakes());
    for (const RowCase& row : kModuleRows) {
        // The router takes the sub-command from this first line. The same body follows in each
        // row, so only the command, the kind and the tool can make two rows differ.
        const std::string text = std::string(row.command) + "\n" + kBody;
        // A new dictionary for each row keeps path entries of earlier rows out of this one's
        // legend.
        DictionaryManager manager;
        const VcsAiCompaction out = route_for_ai(row.kind, row.tool, text, &manager);
        // The command line heads the operation's answer; the size is normalised where the row
        // does it (log rows), and the path references and the dictionary pass of every module
        // row list the path once.
        EXPECT_TRUE(out.text.starts_with(std::string(row.command) + "\n")) << row.command << " -> " << out.text;
        // The line break before the name and the blank after it make this match the whole name, so
        // an operation whose name merely contains the expected one does not pass.
        const std::string answer = fmt::format("\n{} ", row.operation);
        EXPECT_TRUE(contains(out.text, answer)) << row.command << " -> " << out.text;
        EXPECT_TRUE(contains(out.text, "[paths] $P")) << row.command << " -> " << out.text;
        // The path uses are lines such as "a/ src/module/inner/file.c". Once the references are
        // written, none of them may still spell the path out, while the legend may hold it once,
        // without a slash and a blank before it.
        EXPECT_FALSE(contains(out.text, "/ src/module")) << row.command << " -> " << out.text;
        // 2048 bytes is 2K only in log rows. The comparison checks both directions: log rows must
        // shorten the size, and rows of the other kinds, the cvs history included, must leave it
        // as it is.
        EXPECT_EQ(contains(out.text, "2K"), row.kind == K::Log) << row.command << " -> " << out.text;
    }
}

// Git rows call the git compactors directly: each routed text comes back as its compactor or
// parser renders it (these bodies hold no path or size for the later passes to change).
TEST(VcsAiRouting, EveryGitRowReachesItsCompactor) {
    // Turns a parser object into a function from text to text, so that parsers and plain compactor
    // functions fit the same table column. The parser is captured by value, because the temporary
    // passed in is gone by the time the row is used.
    const auto git = [](auto parser) {
        return [parser](std::string_view text) { return vcs_git_plugin::process_parser(parser, text); };
    };
    // The compactor is the reference for the row: the test calls it directly on the same text and
    // compares its rendering with what the router returns.
    struct GitRow {
        K kind;
        std::string text;
        std::function<std::string(std::string_view)> compactor;
    };
    // Several sub-commands have more than one route, and the rows keep these apart. A rebase with
    // -i or --interactive goes to the enhanced compactor and a plain one to its parser; stash list
    // goes to the stash parser, while a bare stash is handled as a log. The text of a row
    // therefore has to keep its exact options.
    const std::vector<GitRow> rows = {
        {K::Status, "git checkout topic\nSwitched to branch 'topic'\nM\tmain.c\n", vcs_git_plugin::compact_git_checkout_for_ai},
        {K::Status, "git restore x\nRestored path:  a.c\nDiscarded changes in b.c\n", git(GitRestoreParser{})},
        {K::Status, "git switch -c x\nSwitched to a new branch 'x'\n", git(GitSwitchParser{})},
        {K::Status, "git clean -n\nWould remove a.o\nWould remove b.o\n", git(GitCleanParser{})},
        {K::Status, "git status --short\n M a.c\n M b.c\n", vcs_git_plugin::compact_git_status_for_ai},
        {K::Diff, "git diff\ndiff --git a/a.c b/a.c\n@@ -1 +1 @@\n-x\n+y\n", vcs_git_plugin::compact_git_diff_for_ai},
        {K::Log, "git revert HEAD\n[main 1a2b3c4] Revert \"x\"\n 1 file changed, 1 deletion(-)\n", git(GitRevertParser{})},
        {K::Log, "git reset HEAD~1\nUnstaged changes after reset:\nM\ta.c\n", git(GitResetParser{})},
        {K::Log, "git stash list\nstash@{0}: WIP on main: x\n", git(GitStashParser{})},
        {K::Log, "git bisect start\nBisecting: 675 revisions left to test after this (roughly 10 steps)\n",
         git(GitBisectParser{})},
        {K::Log, "git merge topic\nUpdating 1a2b3c4..5d6e7f8\nFast-forward\n a.c | 2 +-\n", git(GitMergeParser{})},
        {K::Log, "git pull\nUpdating a1b2..c3d4\nFast-forward\n", git(GitPullParser{})},
        {K::Log, "git push\nTo ../remote.git\n   1a2b3c4..5d6e7f8  main -> main\n", git(GitPushParser{})},
        {K::Log, "git submodule update\nSubmodule path 'lib': checked out '1a2b3c4d5e6f'\n", git(GitSubmoduleParser{})},
        {K::Log, "git cherry-pick 1a2b3c4\n[main 5d6e7f8] Fix x\n", git(GitCherryPickParser{})},
        {K::Log, "git rebase -i HEAD~1\npick 1a2b3c4 one\n# Rebase 1..2 onto 3 (1 command)\n# help that goes\n",
         vcs_git_plugin::compact_git_rebase_enhanced},
        {K::Log, "git rebase --interactive x\npick 1a2b3c4 one\n# help that goes\n", vcs_git_plugin::compact_git_rebase_enhanced},
        {K::Log, "git rebase main\nSuccessfully rebased and updated refs/heads/topic.\n", git(GitRebaseParser{})},
        {K::Log, "git stash\nSaved working directory and index state WIP on main: 1a2b3c4 x\n", vcs_git_plugin::compact_git_log_enhanced},
        {K::Log, "git log --oneline\n1a2b3c4 one\n5d6e7f8 two\n", vcs_git_plugin::compact_git_log_enhanced},
        {K::Other, "git blame a.c\nabcdef12 (A 2024-01-15 10:00:00 +0100 1) x\n", vcs_git_plugin::compact_git_blame_for_ai},
        {K::Other, "git grep x\n\na.c:x\n\n", vcs_git_plugin::compact_git_other_for_ai},
        {K::Other, "git tag -l\nv1.0\nv2.0\n", vcs_git_plugin::compact_git_other_for_ai},
    };
    for (const GitRow& row : rows) {
        // Without a dictionary no path references are written, so the result can be compared
        // directly with the compactor's own text.
        const VcsAiCompaction out = route_for_ai(row.kind, T::Git, row.text, nullptr);
        // Repeats the router's finishing steps in their order: first the dates are shortened, then
        // the length is compared with the input, and last the final newline is added. Comparing
        // the length before the dates are shortened could reject a result that ends up short
        // enough.
        std::string want = compact_datetimes(row.compactor(row.text));
        // Only a longer result gives way to the input; one of equal size is kept.
        if (want.size() > row.text.size()) want = row.text;
        // Every row's text ends in a newline, so the result must end in one even where a compactor
        // drops it. Adding it after the length check means that this byte does not count against
        // the result.
        if (!want.ends_with('\n')) want += '\n';
        EXPECT_EQ(out.text, want) << row.text;
    }
}

// With no tool the status, diff and other kinds run their passes on the text itself, and the log
// kind normalises its sizes.
TEST(VcsAiRouting, TextsWithoutATool) {
    // Holds a size and a run of three blank lines, one mark for each of two passes, so each kind
    // below shows by what it changes which of them ran.
    const std::string text = "a listing of 2048 bytes\n\n\n\nand more\n";
    // The status kind changes nothing here: the size stays written out and the blank lines stay.
    EXPECT_EQ(route_for_ai(K::Status, std::nullopt, text, nullptr).text, text);
    // Without a "/" or "\\" the log skips compact_vcs_text, which would collapse the blank lines.
    EXPECT_EQ(route_for_ai(K::Log, std::nullopt, text, nullptr).text, "a listing of 2K\n\n\n\nand more\n");
    // The path in front adds a slash, which is enough to switch the text pass on: the three blank
    // lines shrink to one, and the size becomes 2K as before.
    EXPECT_EQ(route_for_ai(K::Log, std::nullopt, "a/b " + text, nullptr).text, "a/b a listing of 2K\n\nand more\n");
    // The reverse of the log case without a slash: the blank lines collapse, and the size stays as
    // written.
    EXPECT_EQ(route_for_ai(K::Other, std::nullopt, text, nullptr).text, "a listing of 2048 bytes\n\nand more\n");
    EXPECT_EQ(route_for_ai(K::Fallback, std::nullopt, text, nullptr).mode, "ai-compact-generic");
}

// ---- Inside the pipeline ----------------------------------------------------------------------

// Inputs below the parallel threshold run on the calling thread, so the host's context set
// around the pipeline reaches the router: a log whose paths recur gets a path legend, which
// restoring expands.
TEST(VcsAiRouting, PipelineWithTheHostsContext) {
    const std::string text = testing_support::read_fixture("vcs/git/log_stat_deep.txt");
    // The first round trip runs before the context is set and has to leave the text as it is. This
    // shows that the gain measured below comes from the compaction mode and not from another
    // plugin, so the context below may not move above this line.
    EXPECT_EQ(testing_support::round_trip_with_default_plugins(text).compressed, text);
    const ScopedVcsModeHint context(VcsHintKind::None, true);
    const testing_support::DefaultRoundTrip trip = testing_support::round_trip_with_default_plugins(text);
    EXPECT_LT(trip.compressed.size(), text.size());
    // The directory is replaced by a reference and the file name stays readable, which is the form
    // the legend entry has to be able to expand.
    EXPECT_TRUE(contains(trip.compressed, "$P1/pass_18.c")) << trip.compressed;
    // Restoring expands the references but does not bring back the original layout, so the test
    // looks for leftover references and for one full path in place of comparing the whole text.
    EXPECT_FALSE(contains(trip.restored, "$P")) << trip.restored;
    EXPECT_TRUE(contains(trip.restored, "src/engine/render/pass_18.c | 2 ++")) << trip.restored;
}

TEST(VcsAiRouting, HostileInputStaysValidAndLinear) {
    const VcsPlugin plugin = defaults_plugin();
    // Makes a log of the given number of equal lines. Each one holds graph marks, a commit id, a
    // two-byte character, a path and a size, so that many passes find work on every line and a cut
    // at the wrong byte would break the encoding.
    const auto big = [](std::size_t lines) {
        return "git log --graph\n" + testing_support::repeated("| * 1a2b3c4 \xC3\xA9 src/a/b.c 2048 bytes\n", lines);
    };
    // Goes one past the last known hint, so that an unknown value takes the same checks.
    for (std::uint8_t hint = 0; hint <= 5; ++hint) {
        // The work handed to the helper is the whole compress call, detection and finishing
        // included, so a step that rescans the text for each line would show as growth beyond
        // linear. The output's encoding is checked inside the same call, at each size the helper
        // tries.
        EXPECT_TRUE(testing_support::grows_linearly(100000 / 4, big, [&](const std::string& text) {
            EXPECT_TRUE(is_valid_utf8(compress_for_ai(plugin, text, hint).text));
        })) << int{hint};
    }
}

}  // namespace
}  // namespace brevora
