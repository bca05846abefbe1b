// Which git compactor an output reaches, and the compactors that add a pass to their parser.

#include "plugins/vcs_git_plugin/methods/git_subcommand_dispatch.hpp"

#include <array>
#include <optional>
#include <utility>

#include "core/plugin_config_loader/command_route.hpp"
#include "core/plugin_dispatcher/plugin.hpp"
#include "core/tree_restructure/tree_restructure.hpp"
#include "core/utils/lines.hpp"
#include "core/utils/regex.hpp"
#include "core/utils/text_utils.hpp"
#include "core/utils/unicode.hpp"
#include "plugins/vcs_git_plugin/methods/git_command_runner.hpp"
#include "plugins/vcs_git_plugin/methods/git_grep_help.hpp"
#include "plugins/vcs_git_plugin/methods/git_list_compactors.hpp"
#include "plugins/vcs_git_plugin/methods/git_log_head_passes.hpp"
#include "plugins/vcs_git_plugin/methods/git_todo_filters.hpp"

namespace brevora::vcs_git_plugin {

namespace {

using Compactor = std::string (*)(std::string_view);

// Maps the first argument of a resolved git command to the function that receives the whole text.
// The comparison is exact and case-sensitive, so entries must be spelled as the route delivers
// them. A word without an entry, such as "show" or "checkout", leaves the text unchanged in
// compact_git_other_for_ai. The "rebase" entry is the plain parser run; the pass over interactive
// rebases is added only by compact_git_rebase_enhanced.
constexpr std::array<std::pair<std::string_view, Compactor>, 17> kSubcommandCompactors{{
    {"rm", compact_git_rm_for_ai},
    {"tag", compact_git_tag_for_ai},
    {"push", compact_git_push_for_ai},
    {"pull", compact_git_pull_for_ai},
    {"grep", compact_git_grep_for_ai},
    {"blame", compact_git_blame_for_ai},
    {"stash", compact_git_stash_for_ai},
    {"fetch", compact_git_fetch_for_ai},
    {"revert", compact_git_revert_for_ai},
    {"branch", compact_git_branch_for_ai},
    {"remote", compact_git_remote_for_ai},
    {"bisect", compact_git_bisect_for_ai},
    {"rebase", compact_git_rebase_for_ai},
    {"worktree", compact_git_worktree_for_ai},
    {"submodule", compact_git_submodule_for_ai},
    {"cherry-pick", compact_git_cherry_pick_for_ai},
    {"-h", compact_git_help_for_ai},
}};

// A path of two segments or more, with an optional extension.
constinit const LazyRegex kTreePathPattern{R"(([a-zA-Z0-9_./\\-]+[/\\][a-zA-Z0-9_./\\-]+(?:\.[a-zA-Z0-9]+)?))"};

// The options are built on the first call and reused afterwards, so diff and status listings fold
// paths under the same settings.
const TreeRestructureOptions& tree_options() {
    static const TreeRestructureOptions options{
        .path_pattern = kTreePathPattern->pattern(),
        .min_paths = 4,
        .min_common_depth = 1,
        .collapse_single_child = true,
        .sort = true,
        .connector_style = TreeConnectorStyle::Ascii,
    };
    return options;
}

std::string restructure_paths(std::string_view text) {
    return restructure_as_tree(text, *kTreePathPattern, tree_options());
}

// Expects a trimmed, lower-cased key. All forms but the last must match in full, so "git log -h"
// is not one of them, while "git help rebase" is.
bool is_help_form(std::string_view key) noexcept {
    return key == "git" || key == "git -h" || key == "git --help" || key.starts_with("git help");
}

std::optional<Compactor> subcommand_compactor(std::string_view subcommand) {
    // Both spellings share the one "-h" entry of the table.
    if (subcommand == "--help") subcommand = "-h";
    for (const auto& [word, compactor] : kSubcommandCompactors) {
        if (word == subcommand) return compactor;
    }
    return std::nullopt;
}

// The first line of the text (blank or not), trimmed and lower-cased.
std::string first_line_key(std::string_view text) {
    // A blank first line gives an empty key even if the command follows below it, so the flag
    // tests of the log and diff compactors then find nothing.
    const std::optional<FirstLineSplit> split = split_first_line(text);
    return split ? to_ascii_lower(trim(split->first)) : std::string();
}

// `text` with `line` on a line of its own after its first line.
std::string with_line_after_first(std::string text, std::string_view line) {
    const std::size_t end = text.find('\n');
    // A text of one line has no line feed to insert after, so "a" with "X" becomes "a\nX"; "a\nb"
    // becomes "a\nX\nb".
    if (end == std::string::npos) return text.append(1, '\n').append(line);
    text.insert(end + 1, std::string(line).append(1, '\n'));
    return text;
}

// The count line a cut reflog starts with, which the log parser does not know: put back after
// the first line when the parser dropped it, so that the listing still says what it left out.
std::string with_reflog_count_line(std::string compacted, std::string_view cut) {
    const std::optional<FirstLineSplit> head = split_first_line(cut);
    const std::optional<FirstLineSplit> count = head ? split_first_line(head->rest) : std::nullopt;
    // A reflog that compress_reflog left uncut has no count line in second place and passes
    // through here. The contains test prevents a second copy when the parser kept the line.
    if (!count || !count->first.starts_with("[REFLOG] ") || contains(compacted, count->first)) return compacted;
    return with_line_after_first(std::move(compacted), count->first);
}

// A graph log: the log parser reads the first line and the kept lines of the cut; its count line
// and omission note, which are no log lines, come after the first line and at the end.
std::string compact_git_log_graph(std::string_view text) {
    const std::optional<LogGraphCut> cut = cut_log_graph(text);
    if (!cut) return compact_git_log_for_ai(text);
    std::string head(cut->header);
    head += '\n';
    head += cut->body;
    // The parser sees only the header and the kept commits. The two notes are added afterwards, so
    // neither the parser nor the filters behind it can drop them.
    std::string result = compact_git_log_for_ai(without_trailing_line_feeds(std::move(head)));
    // For 25 commits the count line says 25 and the closing note says 15 omitted; with ten or
    // fewer both strings are empty and nothing is added.
    if (!cut->count_line.empty()) result = with_line_after_first(std::move(result), cut->count_line);
    if (!cut->omission_line.empty()) result.append(1, '\n').append(cut->omission_line);
    return result;
}

}  // namespace

std::string compact_git_other_for_ai(std::string_view text) {
    const DiagSpan span{kMethodsTarget, "compact_git_other_for_ai", DiagLevel::Trace};
    const std::string_view command = trim(first_non_empty_line(text));
    // Help forms are tested before routing, since a bare "git" has no argument to look up. Only
    // this test uses the lower-cased command; the route is resolved from the original spelling.
    if (is_help_form(to_ascii_lower(command))) return compact_git_help_for_ai(text);
    const std::optional<CommandRoute> route = resolve_command_route(command);
    // The args.empty() test must come before args.front() below.
    if (!route || route->program != "git" || route->args.empty()) return std::string(text);
    if (const std::optional<Compactor> compactor = subcommand_compactor(route->args.front())) return (*compactor)(text);
    return std::string(text);
}

std::string compact_git_log_enhanced(std::string_view text) {
    const DiagSpan span{kMethodsTarget, "compact_git_log_enhanced", DiagLevel::Trace};
    const std::string key = first_line_key(text);
    std::string result;
    // "--graph" is tested first and wins when the line also contains "reflog".
    if (contains(key, "--graph")) {
        result = compact_git_log_graph(text);
    } else if (contains(key, "reflog")) {
        // The cut text is passed on twice: the parser compacts it, and with_reflog_count_line
        // looks up the count line in it.
        const std::string cut = compress_reflog(text);
        result = with_reflog_count_line(compact_git_log_for_ai(cut), cut);
    } else {
        result = compact_git_log_for_ai(text);
    }
    // The comparison uses the full input rather than the cut listing, so added count lines are
    // weighed against the original length.
    return guard_no_inflation(text, std::move(result));
}

std::string compact_git_log_for_ai(std::string_view text) {
    const DiagSpan span{kMethodsTarget, "compact_git_log_for_ai", DiagLevel::Trace};
    const std::string parsed = process_parser(GitLogParser{}, text);
    // An unchanged result usually means the parser had nothing to offer, and it leaves here before
    // the filters and the trimming can alter it.
    if (parsed == text) return parsed;
    return trimmed_text(compact_redundant_git_tag_commands_for_ai(compact_git_rebase_todo_for_ai(parsed)));
}

std::string compact_git_rebase_enhanced(std::string_view text) {
    const DiagSpan span{kMethodsTarget, "compact_git_rebase_enhanced", DiagLevel::Trace};
    // The interactive pass has to run first, because its output is what the rebase parser reads.
    return guard_no_inflation(text, compact_git_rebase_for_ai(compress_rebase_interactive(text)));
}

std::string compact_git_diff_for_ai(std::string_view text) {
    const DiagSpan span{kMethodsTarget, "compact_git_diff_for_ai", DiagLevel::Trace};
    std::string parsed = process_parser(GitDiffParser{}, text);
    // The key is taken from the original text, so the choice does not depend on what the parser
    // does to the command line.
    const std::string key = first_line_key(text);
    // Other diffs skip the tree pass, because kTreePathPattern would also match paths inside file
    // headers and changed lines.
    if (contains(key, "--name-only") || contains(key, "--name-status")) return restructure_paths(parsed);
    return parsed;
}

std::string compact_git_status_for_ai(std::string_view text) {
    const DiagSpan span{kMethodsTarget, "compact_git_status_for_ai", DiagLevel::Trace};
    return restructure_paths(process_parser(GitStatusParser{}, text));
}

bool is_git_stash_list(std::string_view text) {
    const DiagSpan span{kMethodsTarget, "is_git_stash_list", DiagLevel::Trace};
    // Every line is checked, so the command is found even below other output. It must be the whole
    // trimmed line: "git stash list -p" does not count and goes to the stash parser.
    for (const std::string_view line : lines(text)) {
        if (eq_ignore_ascii_case(trim(line), "git stash list")) return true;
    }
    return false;
}

std::string compact_git_stash_for_ai(std::string_view text) {
    const DiagSpan span{kMethodsTarget, "compact_git_stash_for_ai", DiagLevel::Trace};
    if (is_git_stash_list(text)) return compact_git_stash_list_for_ai(text);
    return process_parser(GitStashParser{}, text);
}

}  // namespace brevora::vcs_git_plugin
