// The four routing tables of the compaction mode, as data in the order their rows are tried,
// and the passes each kind of output takes after its compactor.

#include "plugins/vcs_plugin/vcs_ai_routing.hpp"

#include <array>
#include <cstdint>
#include <span>
#include <utility>

#include "core/path_compressor/compact_paths.hpp"
#include "core/utils/diagnostics.hpp"
#include "plugins/vcs_git_plugin/methods/git_command_runner.hpp"
#include "plugins/vcs_git_plugin/methods/git_subcommand_dispatch.hpp"
#include "plugins/vcs_plugin/vcs_command_line.hpp"
#include "plugins/vcs_plugin/vcs_compaction_helpers.hpp"
#include "plugins/vcs_plugin/vcs_datetime_indent.hpp"
#include "plugins/vcs_plugin/vcs_header_fixups.hpp"
#include "plugins/vcs_plugin/vcs_path_passes.hpp"
#include "plugins/vcs_plugin/vcs_revision_lines.hpp"
#include "plugins/vcs_plugin/vcs_size_normalize.hpp"
#include "plugins/vcs_plugin/vcs_tool_operations.hpp"

namespace brevora {

namespace {

// Target string of the trace span opened in compact_vcs_output_for_ai, the one place that uses it.
constexpr std::string_view kTarget = "brevora::plugins::vcs_plugin::methods::text_compact";

using Operation = std::string (*)(std::string_view);

// A member of the tool modules' operations table, looked up on every call so that installed
// fakes are seen.
template <VcsTextOperation VcsToolOperations::*Member>
std::string tool_operation(std::string_view text) {
    // Member is a template argument, not a captured value, so each instantiation is a plain
    // function whose address fits Operation and can sit in a constexpr table.
    return (vcs_tool_operations().*Member)(text);
}

// Turns a parser type into a plain function the tables can point to. A new Parser is built on
// every call, so no member state passes from one text to the next.
template <class Parser>
std::string git_parser(std::string_view text) {
    return vcs_git_plugin::process_parser(Parser{}, text);
}

// Serves the rows of texts without a tool in the status, diff and other tables, and is what route
// falls back on, so its caller has a function to call in either case.
std::string unchanged(std::string_view text) { return std::string(text); }
// The log table's row for texts without a tool. The wrapper gives normalize_sizes the exact
// signature of Operation.
std::string size_normalised(std::string_view text) { return normalize_sizes(text); }

enum class RowTest : std::uint8_t {
    Program,            // the echoed command's program is the word
    Subcommand,         // the tool's own program with this sub-command
    SubcommandWithArg,  // ... whose first further argument is one of `first_args`
    // Holds even when no command line was read. It has to be the last row of its tool, since route
    // would never reach a row of the same tool behind it.
    Otherwise,
};

// One line of a routing table. The tool is compared first, by equality of the optionals, so a row
// with no tool matches only a text with no tool; the test then decides on the echoed command.
struct RouteRow {
    std::optional<VcsTool> tool;  // none: the row of texts without a tool
    RowTest test;
    std::string_view word;
    // Read only by SubcommandWithArg. An unused slot stays empty and is skipped in row_holds, so
    // it can't match anything.
    std::array<std::string_view, 2> first_args;
    // Must point to a function: compact_kind calls what route returns without a null check.
    Operation operation;
};

// The tool is fixed to Git, so a row for "gh" or "repo" is tried only when the text was given the
// tool Git. With another tool, or none, the program word is not looked at.
constexpr RouteRow program(std::string_view word, Operation operation) {
    return {VcsTool::Git, RowTest::Program, word, {}, operation};
}
// Takes a plain VcsTool, not an optional, which is what lets row_holds dereference the row's tool
// for this test.
constexpr RouteRow sub(VcsTool tool, std::string_view word, Operation operation) {
    return {tool, RowTest::Subcommand, word, {}, operation};
}
// Git only, like program. The words in args must be lower case, because the parsed arguments are
// lower case and the comparison is byte for byte.
constexpr RouteRow sub_with_arg(std::string_view word, std::array<std::string_view, 2> args, Operation operation) {
    return {VcsTool::Git, RowTest::SubcommandWithArg, word, args, operation};
}
// The only builder that accepts an empty tool, so the row of texts without a tool has no test that
// would dereference it.
constexpr RouteRow otherwise(std::optional<VcsTool> tool, Operation operation) {
    return {tool, RowTest::Otherwise, {}, {}, operation};
}

using Ops = VcsToolOperations;
using T = VcsTool;

// Only the order within one tool matters, as route passes over the rows of other tools. For "git
// switch main" with the tool Git, the program rows fail because the program is "git", the checkout
// and restore rows fail on the sub-command, and the switch row holds. "git status" matches none of
// them and ends at Git's Otherwise row.
constexpr RouteRow kStatusRoutes[] = {
    program("gerrit", tool_operation<&Ops::compact_gerrit_log_for_ai>),
    program("repo", tool_operation<&Ops::compact_repo_status_for_ai>),
    program("gh", tool_operation<&Ops::compact_gh_log_for_ai>),
    program("glab", tool_operation<&Ops::compact_glab_log_for_ai>),
    program("az", tool_operation<&Ops::compact_az_log_for_ai>),
    program("bitbucket", tool_operation<&Ops::compact_bitbucket_log_for_ai>),
    sub(T::Git, "checkout", vcs_git_plugin::compact_git_checkout_for_ai),
    sub(T::Git, "restore", git_parser<GitRestoreParser>),
    sub(T::Git, "switch", git_parser<GitSwitchParser>),
    sub(T::Git, "clean", git_parser<GitCleanParser>),
    otherwise(T::Git, vcs_git_plugin::compact_git_status_for_ai),
    sub(T::Svn, "update", tool_operation<&Ops::svn_update_parser>),
    sub(T::Svn, "switch", tool_operation<&Ops::svn_switch_parser>),
    sub(T::Svn, "relocate", tool_operation<&Ops::svn_relocate_parser>),
    sub(T::Svn, "lock", tool_operation<&Ops::svn_lock_parser>),
    sub(T::Svn, "unlock", tool_operation<&Ops::svn_unlock_parser>),
    sub(T::Svn, "revert", tool_operation<&Ops::svn_revert_parser>),
    sub(T::Svn, "cleanup", tool_operation<&Ops::svn_cleanup_parser>),
    sub(T::Svn, "resolve", tool_operation<&Ops::svn_resolve_parser>),
    sub(T::Svn, "export", tool_operation<&Ops::svn_export_parser>),
    otherwise(T::Svn, tool_operation<&Ops::svn_status_parser>),
    sub(T::Hg, "clone", tool_operation<&Ops::hg_clone_parser>),
    sub(T::Hg, "update", tool_operation<&Ops::hg_update_parser>),
    sub(T::Hg, "merge", tool_operation<&Ops::hg_merge_parser>),
    sub(T::Hg, "rollback", tool_operation<&Ops::hg_rollback_parser>),
    sub(T::Hg, "backout", tool_operation<&Ops::hg_backout_parser>),
    sub(T::Hg, "shelve", tool_operation<&Ops::hg_shelve_parser>),
    sub(T::Hg, "phase", tool_operation<&Ops::hg_phase_parser>),
    sub(T::Hg, "bookmarks", tool_operation<&Ops::hg_bookmarks_parser>),
    sub(T::Hg, "tag", tool_operation<&Ops::hg_tag_parser>),
    otherwise(T::Hg, tool_operation<&Ops::compact_hg_status_for_ai>),
    otherwise(T::P4, tool_operation<&Ops::compact_p4_status_for_ai>),
    sub(T::Cvs, "update", tool_operation<&Ops::cvs_update_parser>),
    sub(T::Cvs, "edit", tool_operation<&Ops::cvs_edit_parser>),
    otherwise(T::Cvs, tool_operation<&Ops::compact_cvs_status_for_ai>),
    sub(T::Bzr, "resolve", tool_operation<&Ops::bzr_resolve_parser>),
    otherwise(T::Bzr, tool_operation<&Ops::compact_bzr_status_for_ai>),
    sub(T::Fossil, "changes", tool_operation<&Ops::fossil_changes_parser>),
    otherwise(T::Fossil, tool_operation<&Ops::compact_fossil_status_for_ai>),
    sub(T::Darcs, "whatsnew", tool_operation<&Ops::darcs_whatsnew_parser>),
    otherwise(T::Darcs, tool_operation<&Ops::compact_darcs_status_for_ai>),
    otherwise(std::nullopt, unchanged),
};

// Apart from "repo", the tool alone decides here and sub-commands play no part. The "repo" row
// must stand before Git's Otherwise row, which would take its texts as well.
constexpr RouteRow kDiffRoutes[] = {
    program("repo", tool_operation<&Ops::compact_repo_other_for_ai>),
    otherwise(T::Git, vcs_git_plugin::compact_git_diff_for_ai),
    otherwise(T::Svn, tool_operation<&Ops::compact_svn_diff_for_ai>),
    otherwise(T::Hg, tool_operation<&Ops::compact_hg_diff_for_ai>),
    otherwise(T::P4, tool_operation<&Ops::compact_p4_diff_for_ai>),
    otherwise(T::Cvs, tool_operation<&Ops::compact_cvs_diff_for_ai>),
    otherwise(T::Bzr, tool_operation<&Ops::compact_bzr_diff_for_ai>),
    otherwise(T::Fossil, tool_operation<&Ops::compact_fossil_diff_for_ai>),
    otherwise(T::Darcs, tool_operation<&Ops::compact_darcs_diff_for_ai>),
    otherwise(std::nullopt, unchanged),
};

// The interactive rebase row has to come before the plain one: "git rebase -i main" has "-i" as
// its first argument and stops there, while "git rebase main" fails that row and takes the next.
// For the stash row only "list" can match, so "git stash pop" and a bare "git stash" go on to
// Git's Otherwise row. Git output that looks like a log with changes never gets here, since
// compact_kind tests for it first.
constexpr RouteRow kLogRoutes[] = {
    program("gh", tool_operation<&Ops::compact_gh_log_for_ai>),
    program("glab", tool_operation<&Ops::compact_glab_log_for_ai>),
    program("az", tool_operation<&Ops::compact_az_log_for_ai>),
    program("bitbucket", tool_operation<&Ops::compact_bitbucket_log_for_ai>),
    program("repo", tool_operation<&Ops::compact_repo_other_for_ai>),
    program("gerrit", tool_operation<&Ops::compact_gerrit_log_for_ai>),
    sub(T::Git, "revert", git_parser<GitRevertParser>),
    sub(T::Git, "reset", git_parser<GitResetParser>),
    sub_with_arg("stash", {"list", ""}, git_parser<GitStashParser>),
    sub(T::Git, "bisect", git_parser<GitBisectParser>),
    sub(T::Git, "merge", git_parser<GitMergeParser>),
    sub(T::Git, "pull", git_parser<GitPullParser>),
    sub(T::Git, "push", git_parser<GitPushParser>),
    sub(T::Git, "submodule", git_parser<GitSubmoduleParser>),
    sub(T::Git, "cherry-pick", git_parser<GitCherryPickParser>),
    sub_with_arg("rebase", {"-i", "--interactive"}, vcs_git_plugin::compact_git_rebase_enhanced),
    sub(T::Git, "rebase", git_parser<GitRebaseParser>),
    otherwise(T::Git, vcs_git_plugin::compact_git_log_enhanced),
    sub(T::Svn, "commit", tool_operation<&Ops::compact_svn_commit_for_ai>),
    sub(T::Svn, "switch", tool_operation<&Ops::svn_switch_parser>),
    sub(T::Svn, "relocate", tool_operation<&Ops::svn_relocate_parser>),
    sub(T::Svn, "merge", tool_operation<&Ops::compact_svn_merge_enhanced>),
    otherwise(T::Svn, tool_operation<&Ops::compact_svn_log_for_ai>),
    sub(T::Hg, "clone", tool_operation<&Ops::hg_clone_parser>),
    sub(T::Hg, "pull", tool_operation<&Ops::hg_pull_parser>),
    sub(T::Hg, "push", tool_operation<&Ops::hg_push_parser>),
    sub(T::Hg, "commit", tool_operation<&Ops::hg_commit_parser>),
    sub(T::Hg, "merge", tool_operation<&Ops::hg_merge_parser>),
    sub(T::Hg, "rollback", tool_operation<&Ops::hg_rollback_parser>),
    sub(T::Hg, "backout", tool_operation<&Ops::hg_backout_parser>),
    sub(T::Hg, "shelve", tool_operation<&Ops::compact_hg_shelve_enhanced>),
    sub(T::Hg, "graft", tool_operation<&Ops::compact_hg_graft_enhanced>),
    sub(T::Hg, "histedit", tool_operation<&Ops::compact_hg_histedit_enhanced>),
    sub(T::Hg, "phase", tool_operation<&Ops::hg_phase_parser>),
    sub(T::Hg, "bookmarks", tool_operation<&Ops::hg_bookmarks_parser>),
    sub(T::Hg, "tag", tool_operation<&Ops::hg_tag_parser>),
    sub(T::Hg, "branches", tool_operation<&Ops::hg_branches_parser>),
    otherwise(T::Hg, tool_operation<&Ops::compact_hg_log_family_for_ai>),
    otherwise(T::P4, tool_operation<&Ops::compact_p4_log_family_for_ai>),
    sub(T::Cvs, "commit", tool_operation<&Ops::cvs_commit_parser>),
    sub(T::Cvs, "tag", tool_operation<&Ops::cvs_tag_parser>),
    otherwise(T::Cvs, tool_operation<&Ops::compact_cvs_log_family_for_ai>),
    sub(T::Bzr, "pull", tool_operation<&Ops::bzr_pull_parser>),
    sub(T::Bzr, "push", tool_operation<&Ops::bzr_push_parser>),
    sub(T::Bzr, "merge", tool_operation<&Ops::bzr_merge_parser>),
    sub(T::Bzr, "branch", tool_operation<&Ops::bzr_branch_parser>),
    otherwise(T::Bzr, tool_operation<&Ops::compact_bzr_log_family_for_ai>),
    sub(T::Fossil, "timeline", tool_operation<&Ops::fossil_timeline_parser>),
    sub(T::Fossil, "undo", tool_operation<&Ops::fossil_undo_parser>),
    sub(T::Fossil, "stash", tool_operation<&Ops::fossil_stash_parser>),
    sub(T::Fossil, "merge", tool_operation<&Ops::fossil_merge_parser>),
    sub(T::Fossil, "sync", tool_operation<&Ops::fossil_sync_parser>),
    otherwise(T::Fossil, tool_operation<&Ops::compact_fossil_log_family_for_ai>),
    sub(T::Darcs, "record", tool_operation<&Ops::darcs_record_parser>),
    sub(T::Darcs, "amend", tool_operation<&Ops::darcs_amend_parser>),
    sub(T::Darcs, "obliterate", tool_operation<&Ops::darcs_obliterate_parser>),
    sub(T::Darcs, "whatsnew", tool_operation<&Ops::darcs_whatsnew_parser>),
    otherwise(T::Darcs, tool_operation<&Ops::compact_darcs_log_family_for_ai>),
    otherwise(std::nullopt, size_normalised),
};

// "git grep" and "git worktree" are answered in compact_kind before this table is asked, so Git's
// Otherwise row sees the remaining sub-commands except blame.
constexpr RouteRow kOtherRoutes[] = {
    program("gh", tool_operation<&Ops::compact_gh_other_for_ai>),
    program("glab", tool_operation<&Ops::compact_glab_other_for_ai>),
    program("az", tool_operation<&Ops::compact_az_other_for_ai>),
    program("bitbucket", tool_operation<&Ops::compact_bitbucket_other_for_ai>),
    program("repo", tool_operation<&Ops::compact_repo_other_for_ai>),
    program("gerrit", tool_operation<&Ops::compact_gerrit_other_for_ai>),
    sub(T::Git, "blame", vcs_git_plugin::compact_git_blame_for_ai),
    otherwise(T::Git, vcs_git_plugin::compact_git_other_for_ai),
    sub(T::Svn, "blame", tool_operation<&Ops::compact_svn_blame_for_ai>),
    sub(T::Svn, "list", tool_operation<&Ops::compact_svn_list_for_ai>),
    sub(T::Svn, "propget", tool_operation<&Ops::compact_svn_prop_for_ai>),
    sub(T::Svn, "proplist", tool_operation<&Ops::compact_svn_prop_for_ai>),
    sub(T::Svn, "info", tool_operation<&Ops::compact_svn_info_for_ai>),
    otherwise(T::Svn, tool_operation<&Ops::compact_svn_other_for_ai>),
    sub(T::Hg, "copy", tool_operation<&Ops::hg_copy_parser>),
    sub(T::Hg, "move", tool_operation<&Ops::hg_move_parser>),
    sub(T::Hg, "purge", tool_operation<&Ops::hg_purge_parser>),
    sub(T::Hg, "archive", tool_operation<&Ops::hg_archive_parser>),
    sub(T::Hg, "verify", tool_operation<&Ops::hg_verify_parser>),
    sub(T::Hg, "identify", tool_operation<&Ops::hg_identify_parser>),
    sub(T::Hg, "paths", tool_operation<&Ops::hg_paths_parser>),
    sub(T::Hg, "config", tool_operation<&Ops::hg_config_parser>),
    sub(T::Hg, "summarize", tool_operation<&Ops::hg_summarize_parser>),
    sub(T::Hg, "transplant", tool_operation<&Ops::hg_transplant_parser>),
    otherwise(T::Hg, tool_operation<&Ops::compact_hg_other_for_ai>),
    otherwise(T::P4, tool_operation<&Ops::compact_p4_other_for_ai>),
    otherwise(T::Cvs, tool_operation<&Ops::compact_cvs_other_for_ai>),
    otherwise(T::Bzr, tool_operation<&Ops::compact_bzr_other_for_ai>),
    otherwise(T::Fossil, tool_operation<&Ops::compact_fossil_other_for_ai>),
    otherwise(T::Darcs, tool_operation<&Ops::compact_darcs_other_for_ai>),
    otherwise(std::nullopt, unchanged),
};

// Whether the echoed command is the tool's own program with this sub-command.
bool is_subcommand(const std::optional<VcsCommandLine>& command, VcsTool tool, std::string_view word) {
    // The program must be the tool's own name, so a "gh" command in a text with the tool Git fails
    // here whatever its sub-command is. A text without a command line fails too.
    return command && command->program == vcs_tool_name(tool) && command->subcommand == word;
}

// Tests the command only. route has already matched the tool, so a caller that skips that check
// would get a yes from another tool's Otherwise row.
bool row_holds(const RouteRow& row, const std::optional<VcsCommandLine>& command) {
    switch (row.test) {
        case RowTest::Program: return command && command->program == row.word;
        case RowTest::Subcommand: return is_subcommand(command, *row.tool, row.word);
        case RowTest::SubcommandWithArg:
            // The check for empty args guards the front() below: a bare "git rebase" has none and
            // is left to a later row.
            if (!is_subcommand(command, *row.tool, row.word) || command->args.empty()) return false;
            for (const std::string_view arg : row.first_args) {
                // Only the first further argument counts, so in "git rebase --autostash -i" the
                // "-i" goes unseen and the plain rebase row takes the text. The empty test keeps
                // an unused slot from matching an empty argument.
                if (!arg.empty() && command->args.front() == arg) return true;
            }
            return false;
        case RowTest::Otherwise: return true;
    }
    // Each enumerator returns inside the switch, so this is reached only by a value outside them,
    // which then matches no row.
    return false;
}

// The operation of the first row for this tool that holds; every table ends each tool's rows
// with an Otherwise row.
Operation route(std::span<const RouteRow> table, std::optional<VcsTool> tool,
                const std::optional<VcsCommandLine>& command) {
    for (const RouteRow& row : table) {
        if (row.tool == tool && row_holds(row, command)) return row.operation;
    }
    // Reached only for a tool that has no row in the table at all, because an Otherwise row always
    // holds. The text then passes through as it is.
    return unchanged;
}

// The shared passes of one call, each taking the result of the step before.
class Passes {
public:
    Passes(const VcsTextOptions& options, std::string_view input, DictionaryManager* manager, Arena& arena)
        : options_(options), input_(input), manager_(manager), arena_(arena) {}

    // table_mode is handed on to compact_vcs_text; of the calls in compact_kind, only the generic
    // fallback sets it.
    std::string compaction(std::string_view text, bool table_mode = false) const {
        return compact_vcs_text(options_, text, manager_, arena_, table_mode);
    }
    std::string path_references(std::string text) const {
        CowText out = compact_paths_in_text(text, manager_);
        // A result that owns no buffer is taken to mean that nothing was replaced, so the string
        // passed in is moved out instead of copied. An owned result is a new text and replaces it.
        if (!out.is_owned()) return text;
        return std::move(out).into_string();
    }
    std::string dictionary_pass(std::string_view text) const { return dictionaryize_vcs_paths(text, manager_); }
    // Compares with input_, the original text, and not with the result of the step before. It
    // therefore has to be the outermost pass: growth in a pass placed after it would go unnoticed.
    std::string guard(std::string text) const { return guard_vcs_no_inflation(input_, std::move(text)); }

    // compact_vcs_text, path references, the dictionary pass and the guard.
    std::string all(std::string_view text, bool table_mode = false) const {
        // Reads from the inside out. dictionary_pass takes a view of the temporary that
        // path_references returns, which is valid because temporaries live to the end of the full
        // expression.
        return guard(dictionary_pass(path_references(compaction(text, table_mode))));
    }

private:
    // Nothing here is owned: options and arena are references, the input is a view and the manager
    // a plain pointer. An object of this class must not outlive the call that supplied them.
    const VcsTextOptions& options_;
    std::string_view input_;
    DictionaryManager* manager_;
    Arena& arena_;
};

// Chooses the compactor, the passes after it and the mode name for one kind of output. Each case
// returns its own result, so the kinds share no state beyond the passes object and the command
// read at the top.
VcsAiCompaction compact_kind(const Passes& passes, const VcsProbeText& text, std::optional<VcsTool> tool,
                             VcsOutputKind kind) {
    const std::string_view input = text.text();
    // Read once from the original input and used for every row test below, so the choice never
    // depends on text that a compactor has already rewritten.
    const std::optional<VcsCommandLine> command = parse_vcs_command_line(input);
    // An empty tool compares unequal to Git, so texts without a tool take none of the git branches
    // guarded by this flag.
    const bool git = tool == VcsTool::Git;
    switch (kind) {
        case VcsOutputKind::Status: {
            std::string result = route(kStatusRoutes, tool, command)(input);
            // "git checkout" leaves early with only the guard applied, so its paths stay as the
            // compactor wrote them. The mode is the same as for the other status texts.
            if (git && is_subcommand(command, VcsTool::Git, "checkout")) return {"ai-compact", passes.guard(std::move(result))};
            return {"ai-compact", passes.guard(passes.dictionary_pass(passes.path_references(std::move(result))))};
        }
        case VcsOutputKind::Diff: {
            std::string result = passes.compaction(route(kDiffRoutes, tool, command)(input));
            // The summary is derived from the raw input but added after compact_vcs_text, so that
            // pass doesn't touch it. Path references and the dictionary pass still do.
            result = passes.path_references(add_revision_summary(input, std::move(result)));
            return {"ai-compact-diff", passes.guard(passes.dictionary_pass(result))};
        }
        case VcsOutputKind::Log: {
            // Decided by the look of the text, not by the sub-command, and it overrides the whole
            // log table. The probe runs only for the tool Git because of the short circuit.
            const bool show = git && looks_like_git_log_with_changes(text);
            std::string result =
                show ? vcs_git_plugin::compact_git_show_for_ai(input) : route(kLogRoutes, tool, command)(input);
            if (tool == VcsTool::Hg) result = normalize_sizes(result);
            result = normalize_sizes(result);
            // compact_vcs_text sits behind this test too, so a log without a separator skips it as
            // well as the path references. The dictionary pass and the guard run either way.
            if (has_path_separator(result)) result = passes.path_references(passes.compaction(result));
            // The mode comes from the same flag that picked the compactor, so the two can't
            // disagree.
            return {show ? "ai-compact-show" : "ai-compact-log", passes.guard(passes.dictionary_pass(result))};
        }
        case VcsOutputKind::Other:
            // Calls the same function as Git's Otherwise row in the table. What differs is the
            // passes: these two sub-commands get the guard alone.
            if (git && (is_subcommand(command, VcsTool::Git, "grep") || is_subcommand(command, VcsTool::Git, "worktree"))) {
                return {"ai-compact-other", passes.guard(vcs_git_plugin::compact_git_other_for_ai(input))};
            }
            return {"ai-compact-other", passes.all(route(kOtherRoutes, tool, command)(input))};
        case VcsOutputKind::CvsHistory:
            // The history compactor is called directly, so neither the tool nor the command has a
            // say in this case.
            return {"ai-compact-log-cvs-history", passes.all(vcs_tool_operations().compact_cvs_history_lines(input))};
        case VcsOutputKind::Fallback:
            // Unlike the log case, this asks the probe whatever the tool is, so git show output is
            // caught even when no tool was given.
            if (looks_like_git_log_with_changes(text)) {
                return {"ai-compact-show-fallback", passes.all(vcs_git_plugin::compact_git_show_for_ai(input))};
            }
            return {"ai-compact-generic", passes.all(normalize_sizes(input), true)};
    }
    // Reached by a kind that no case above handles: the input is copied without any pass or guard.
    return {"ai-compact-generic", std::string(input)};
}

}  // namespace

VcsAiCompaction compact_vcs_output_for_ai(const VcsTextOptions& options, const VcsProbeText& text,
                                          std::optional<VcsTool> tool, VcsOutputKind kind,
                                          DictionaryManager* manager, Arena& arena) {
    // Lives until the function returns, so the trace span covers the finishing steps as well as
    // the compaction.
    const DiagSpan span{kTarget, "compact_vcs_output_for_ai", DiagLevel::Trace};
    const std::string_view input = text.text();
    // The temporary Passes lives until this statement ends, which is long enough because the
    // result holds its own string and keeps no reference to it.
    VcsAiCompaction out = compact_kind(Passes(options, input, manager, arena), text, tool, kind);
    // Runs after the guard, so any growth here is not measured by it. The header is restored
    // first, so the date pass sees it too, and the trailing newline is matched last, so no later
    // step can change the end of the text again.
    out.text = match_trailing_newline(input, compact_datetimes(keep_command_header(input, std::move(out.text))));
    return out;
}

}  // namespace brevora
