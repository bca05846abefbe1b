/*
 * Picks the compactor for a block of p4 output, with one entry point each for status-like,
 * log-like and other commands. Each builds a single P4Block, asks its tests from top to bottom and
 * passes the text to the first match, with a general compactor at the end. Since many tests also
 * accept line shapes, an earlier one can win over a later one whose sub-command word matches, so
 * moving a line can change the result.
 */
#include "plugins/vcs_p4_plugin/p4_dispatchers.hpp"

#include "plugins/vcs_line_grammar/vcs_parser_frame.hpp"
#include "plugins/vcs_p4_plugin/p4_changes.hpp"
#include "plugins/vcs_p4_plugin/p4_commands.hpp"
#include "plugins/vcs_p4_plugin/p4_file_actions.hpp"
#include "plugins/vcs_p4_plugin/p4_fstat.hpp"
#include "plugins/vcs_p4_plugin/p4_listings.hpp"
#include "plugins/vcs_p4_plugin/p4_parser_compactors.hpp"
#include "plugins/vcs_p4_plugin/p4_tags_branches.hpp"

namespace brevora {

namespace {

// "integrate" is known by its command word only, whereas copy output is also told by its " -> "
// lines.
bool is_copy_or_integrate(const P4Block& block) { return is_p4_copy_block(block) || block.is_subcommand("integrate"); }

bool is_edit_add_or_delete(const P4Block& block) {
    return is_p4_edit_block(block) || is_p4_add_block(block) || is_p4_delete_block(block);
}

// A compactor whose command line the dispatcher puts back.
template <std::string (*Compact)(std::string_view)>
std::string under_command_line(std::string_view text) {
    // Not for compactors such as compact_p4_changes, which call prepend_command_line themselves.
    return prepend_command_line(text, Compact(text));
}

}  // namespace

std::string compact_p4_status_for_ai(std::string_view text) {
    const P4Block block(text);
    if (is_p4_opened_block(block)) return compact_p4_opened(text);
    if (is_p4_sync_block(block)) return compact_p4_sync(text);
    if (is_p4_move_block(block)) return compact_p4_move_cmd(text);
    if (is_copy_or_integrate(block)) return under_command_line<compact_p4_copy_cmd>(text);
    if (is_edit_add_or_delete(block)) return under_command_line<compact_p4_edit_lines>(text);
    return compact_p4_generic_lines(text);
}

std::string compact_p4_log_family_for_ai(std::string_view text) {
    const P4Block block(text);
    if (is_p4_labels_block(block)) return compact_p4_labels(text);
    // Shelve and submit output share a compactor, but submit is recognised by its command word
    // alone, further down.
    if (is_p4_shelve_block(block)) return under_command_line<compact_p4_submit_lines>(text);
    if (is_p4_unshelve_block(block)) return compact_p4_unshelve(text);
    if (is_p4_filelog_block(block)) return compact_p4_filelog(text);
    if (block.is_subcommand("submit")) return under_command_line<compact_p4_submit_lines>(text);
    // Also takes the text that no test above claimed, with or without a command line.
    return compact_p4_changes(text);
}

std::string compact_p4_other_for_ai(std::string_view text) {
    const P4Block block(text);
    if (is_p4_fstat_block(block)) return compact_p4_fstat(text);
    if (block.is_subcommand("where")) return compact_p4_where(text);
    if (is_p4_info_block(block)) return compact_p4_info(text);
    if (block.is_subcommand("dirs")) return compact_p4_dirs(text);
    if (block.is_subcommand("users")) return compact_p4_users(text);
    if (block.is_subcommand("workspaces")) return compact_p4_workspaces(text);
    if (block.is_subcommand("depot")) return compact_p4_depot(text);
    if (is_p4_context_diff_block(block)) return compact_p4_context_diff(text);
    // This shape is broad. Without a command line, "//depot/a.c#2 - updated" goes to
    // compact_p4_files here, ahead of the sync test, while compact_p4_status_for_ai has no files
    // test and sends it to compact_p4_sync.
    if (is_p4_files_block(block)) return compact_p4_files(text);
    if (is_p4_move_block(block)) return compact_p4_move_cmd(text);
    if (is_copy_or_integrate(block)) return under_command_line<compact_p4_copy_cmd>(text);
    if (is_p4_sync_block(block)) return compact_p4_sync(text);
    if (is_p4_resolve_block(block)) return compact_p4_resolve(text);
    if (is_p4_revert_block(block)) return compact_p4_revert(text);
    if (is_edit_add_or_delete(block)) return under_command_line<compact_p4_edit_lines>(text);
    if (block.is_subcommand("branch") || block.is_subcommand("label")) return compact_p4_branch_label_for_ai(text);
    if (is_p4_tag_block(block)) return compact_p4_tag_for_ai(text);
    return compact_p4_generic_lines(text);
}

}  // namespace brevora
