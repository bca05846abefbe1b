#pragma once
// The operations the VCS router takes from the per-tool modules: block tests that choose the
// kind of a tool's output, compactors, and parser runners (a tool's process_parser with one
// of its parser objects). One table of function pointers, named after the operations; each
// tool module fills its own members, and tests swap the whole table for fakes.
//
// Filling. Every tool has one slot file, tool_operations/<tool>_tool_operations.cpp, that
// defines its fill function (declared at the end of this header): <tool> is hosting (gh,
// glab, az, bitbucket, repo and gerrit), svn, hg, p4, cvs, bzr, fossil or darcs. A tool
// module includes its headers there and assigns its members, for example:
//
//     void fill_svn_tool_operations(VcsToolOperations& ops) {
//         ops.is_svn_status_block = is_svn_status_block;
//         ops.compact_svn_diff_for_ai = compact_svn_diff_for_ai;
//         ops.svn_update_parser = [](std::string_view text) {
//             return vcs_svn_plugin::process_parser(SvnUpdateParser{}, text);
//         };
//     }
//
// A parser member is the tool's process_parser bound to the parser object it is named after
// (SvnUpdateParser: svn_update_parser): it returns the rendered lines, or the text unchanged
// when the parser recognises nothing. A member that is not filled keeps its empty body: a
// block test answers false, a compactor or parser runner returns the text unchanged. Never
// assign null. Since each tool edits only its own slot file, tool modules built side by side
// merge cleanly.
//
// Fakes. A test copies the table, replaces members and installs the copy for its scope:
//
//     VcsToolOperations fake = vcs_tool_operations();
//     fake.compact_svn_diff_for_ai = [](std::string_view) { return std::string("svn diff"); };
//     const ScopedVcsToolOperations use(fake);

#include <string>
#include <string_view>

namespace brevora {

using VcsBlockTest = bool (*)(std::string_view text);
using VcsSubcommandTest = bool (*)(std::string_view text, std::string_view word);
using VcsTextOperation = std::string (*)(std::string_view text);

// The empty bodies: no block, no such sub-command, the text unchanged.
bool no_vcs_block(std::string_view text) noexcept;
bool no_vcs_subcommand(std::string_view text, std::string_view word) noexcept;
std::string unchanged_vcs_text(std::string_view text);

struct VcsToolOperations {
    // Code-hosting command-line tools: the first non-empty line begins with "gh ", "glab ",
    // "az ", "bitbucket ", "repo " or "gerrit ".
    VcsBlockTest is_gh_log_block = no_vcs_block;
    VcsBlockTest is_glab_log_block = no_vcs_block;
    VcsBlockTest is_az_log_block = no_vcs_block;
    VcsBlockTest is_bitbucket_log_block = no_vcs_block;
    VcsBlockTest is_repo_log_block = no_vcs_block;
    VcsBlockTest is_gerrit_log_block = no_vcs_block;
    VcsTextOperation compact_gh_log_for_ai = unchanged_vcs_text;
    VcsTextOperation compact_gh_other_for_ai = unchanged_vcs_text;
    VcsTextOperation compact_glab_log_for_ai = unchanged_vcs_text;
    VcsTextOperation compact_glab_other_for_ai = unchanged_vcs_text;
    VcsTextOperation compact_az_log_for_ai = unchanged_vcs_text;
    VcsTextOperation compact_az_other_for_ai = unchanged_vcs_text;
    VcsTextOperation compact_bitbucket_log_for_ai = unchanged_vcs_text;
    VcsTextOperation compact_bitbucket_other_for_ai = unchanged_vcs_text;
    VcsTextOperation compact_repo_status_for_ai = unchanged_vcs_text;
    VcsTextOperation compact_repo_other_for_ai = unchanged_vcs_text;
    VcsTextOperation compact_gerrit_log_for_ai = unchanged_vcs_text;
    VcsTextOperation compact_gerrit_other_for_ai = unchanged_vcs_text;

    // Subversion.
    VcsBlockTest is_svn_status_block = no_vcs_block;
    VcsBlockTest is_svn_log_block = no_vcs_block;
    VcsBlockTest is_svn_blame_block = no_vcs_block;
    VcsBlockTest is_svn_list_block = no_vcs_block;
    VcsBlockTest is_svn_prop_block = no_vcs_block;
    VcsBlockTest is_svn_info_block = no_vcs_block;
    VcsTextOperation compact_svn_diff_for_ai = unchanged_vcs_text;
    VcsTextOperation compact_svn_log_for_ai = unchanged_vcs_text;
    VcsTextOperation compact_svn_commit_for_ai = unchanged_vcs_text;
    VcsTextOperation compact_svn_merge_enhanced = unchanged_vcs_text;
    VcsTextOperation compact_svn_blame_for_ai = unchanged_vcs_text;
    VcsTextOperation compact_svn_list_for_ai = unchanged_vcs_text;
    VcsTextOperation compact_svn_prop_for_ai = unchanged_vcs_text;
    VcsTextOperation compact_svn_info_for_ai = unchanged_vcs_text;
    VcsTextOperation compact_svn_other_for_ai = unchanged_vcs_text;
    VcsTextOperation svn_update_parser = unchanged_vcs_text;
    VcsTextOperation svn_switch_parser = unchanged_vcs_text;
    VcsTextOperation svn_relocate_parser = unchanged_vcs_text;
    VcsTextOperation svn_lock_parser = unchanged_vcs_text;
    VcsTextOperation svn_unlock_parser = unchanged_vcs_text;
    VcsTextOperation svn_revert_parser = unchanged_vcs_text;
    VcsTextOperation svn_cleanup_parser = unchanged_vcs_text;
    VcsTextOperation svn_resolve_parser = unchanged_vcs_text;
    VcsTextOperation svn_export_parser = unchanged_vcs_text;
    VcsTextOperation svn_status_parser = unchanged_vcs_text;

    // Mercurial.
    VcsBlockTest is_hg_status_block = no_vcs_block;
    VcsBlockTest is_hg_log_block = no_vcs_block;
    VcsBlockTest is_hg_heads_block = no_vcs_block;
    VcsBlockTest is_hg_parents_block = no_vcs_block;
    VcsBlockTest is_hg_incoming_block = no_vcs_block;
    VcsBlockTest is_hg_outgoing_block = no_vcs_block;
    VcsTextOperation compact_hg_status_for_ai = unchanged_vcs_text;
    VcsTextOperation compact_hg_diff_for_ai = unchanged_vcs_text;
    VcsTextOperation compact_hg_log_family_for_ai = unchanged_vcs_text;
    VcsTextOperation compact_hg_other_for_ai = unchanged_vcs_text;
    VcsTextOperation compact_hg_shelve_enhanced = unchanged_vcs_text;
    VcsTextOperation compact_hg_graft_enhanced = unchanged_vcs_text;
    VcsTextOperation compact_hg_histedit_enhanced = unchanged_vcs_text;
    VcsTextOperation hg_clone_parser = unchanged_vcs_text;
    VcsTextOperation hg_update_parser = unchanged_vcs_text;
    VcsTextOperation hg_merge_parser = unchanged_vcs_text;
    VcsTextOperation hg_rollback_parser = unchanged_vcs_text;
    VcsTextOperation hg_backout_parser = unchanged_vcs_text;
    VcsTextOperation hg_shelve_parser = unchanged_vcs_text;
    VcsTextOperation hg_phase_parser = unchanged_vcs_text;
    VcsTextOperation hg_bookmarks_parser = unchanged_vcs_text;
    VcsTextOperation hg_tag_parser = unchanged_vcs_text;
    VcsTextOperation hg_pull_parser = unchanged_vcs_text;
    VcsTextOperation hg_push_parser = unchanged_vcs_text;
    VcsTextOperation hg_commit_parser = unchanged_vcs_text;
    VcsTextOperation hg_branches_parser = unchanged_vcs_text;
    VcsTextOperation hg_copy_parser = unchanged_vcs_text;
    VcsTextOperation hg_move_parser = unchanged_vcs_text;
    VcsTextOperation hg_purge_parser = unchanged_vcs_text;
    VcsTextOperation hg_archive_parser = unchanged_vcs_text;
    VcsTextOperation hg_verify_parser = unchanged_vcs_text;
    VcsTextOperation hg_identify_parser = unchanged_vcs_text;
    VcsTextOperation hg_paths_parser = unchanged_vcs_text;
    VcsTextOperation hg_config_parser = unchanged_vcs_text;
    VcsTextOperation hg_summarize_parser = unchanged_vcs_text;
    VcsTextOperation hg_transplant_parser = unchanged_vcs_text;

    // Perforce. is_p4_subcommand: the echoed command is p4 with this sub-command.
    VcsBlockTest is_p4_opened_block = no_vcs_block;
    VcsBlockTest is_p4_changes_block = no_vcs_block;
    VcsBlockTest is_p4_labels_block = no_vcs_block;
    VcsBlockTest is_p4_fstat_block = no_vcs_block;
    VcsBlockTest is_p4_info_block = no_vcs_block;
    VcsSubcommandTest is_p4_subcommand = no_vcs_subcommand;
    VcsTextOperation compact_p4_status_for_ai = unchanged_vcs_text;
    VcsTextOperation compact_p4_diff_for_ai = unchanged_vcs_text;
    VcsTextOperation compact_p4_log_family_for_ai = unchanged_vcs_text;
    VcsTextOperation compact_p4_other_for_ai = unchanged_vcs_text;

    // CVS.
    VcsBlockTest is_cvs_status_block = no_vcs_block;
    VcsBlockTest is_cvs_log_block = no_vcs_block;
    VcsTextOperation compact_cvs_status_for_ai = unchanged_vcs_text;
    VcsTextOperation compact_cvs_diff_for_ai = unchanged_vcs_text;
    VcsTextOperation compact_cvs_log_family_for_ai = unchanged_vcs_text;
    VcsTextOperation compact_cvs_other_for_ai = unchanged_vcs_text;
    VcsTextOperation compact_cvs_history_lines = unchanged_vcs_text;
    VcsTextOperation cvs_update_parser = unchanged_vcs_text;
    VcsTextOperation cvs_edit_parser = unchanged_vcs_text;
    VcsTextOperation cvs_commit_parser = unchanged_vcs_text;
    VcsTextOperation cvs_tag_parser = unchanged_vcs_text;

    // Bazaar.
    VcsBlockTest is_bzr_status_block = no_vcs_block;
    VcsBlockTest is_bzr_log_block = no_vcs_block;
    VcsTextOperation compact_bzr_status_for_ai = unchanged_vcs_text;
    VcsTextOperation compact_bzr_diff_for_ai = unchanged_vcs_text;
    VcsTextOperation compact_bzr_log_family_for_ai = unchanged_vcs_text;
    VcsTextOperation compact_bzr_other_for_ai = unchanged_vcs_text;
    VcsTextOperation bzr_resolve_parser = unchanged_vcs_text;
    VcsTextOperation bzr_pull_parser = unchanged_vcs_text;
    VcsTextOperation bzr_push_parser = unchanged_vcs_text;
    VcsTextOperation bzr_merge_parser = unchanged_vcs_text;
    VcsTextOperation bzr_branch_parser = unchanged_vcs_text;

    // Fossil.
    VcsBlockTest is_fossil_status_block = no_vcs_block;
    VcsBlockTest is_fossil_log_block = no_vcs_block;
    VcsTextOperation compact_fossil_status_for_ai = unchanged_vcs_text;
    VcsTextOperation compact_fossil_diff_for_ai = unchanged_vcs_text;
    VcsTextOperation compact_fossil_log_family_for_ai = unchanged_vcs_text;
    VcsTextOperation compact_fossil_other_for_ai = unchanged_vcs_text;
    VcsTextOperation fossil_changes_parser = unchanged_vcs_text;
    VcsTextOperation fossil_timeline_parser = unchanged_vcs_text;
    VcsTextOperation fossil_undo_parser = unchanged_vcs_text;
    VcsTextOperation fossil_stash_parser = unchanged_vcs_text;
    VcsTextOperation fossil_merge_parser = unchanged_vcs_text;
    VcsTextOperation fossil_sync_parser = unchanged_vcs_text;

    // Darcs.
    VcsBlockTest is_darcs_status_block = no_vcs_block;
    VcsBlockTest is_darcs_log_block = no_vcs_block;
    VcsTextOperation compact_darcs_status_for_ai = unchanged_vcs_text;
    VcsTextOperation compact_darcs_diff_for_ai = unchanged_vcs_text;
    VcsTextOperation compact_darcs_log_family_for_ai = unchanged_vcs_text;
    VcsTextOperation compact_darcs_other_for_ai = unchanged_vcs_text;
    VcsTextOperation darcs_whatsnew_parser = unchanged_vcs_text;
    VcsTextOperation darcs_record_parser = unchanged_vcs_text;
    VcsTextOperation darcs_amend_parser = unchanged_vcs_text;
    VcsTextOperation darcs_obliterate_parser = unchanged_vcs_text;
};

// The table the router calls: the one a ScopedVcsToolOperations installed, else the
// default table, built once from the slot files.
const VcsToolOperations& vcs_tool_operations();

// Installs a copy of `operations` as the process-wide table until the end of the scope, then
// puts back the table it replaced. For tests: must not run while other threads compress.
class ScopedVcsToolOperations {
public:
    explicit ScopedVcsToolOperations(const VcsToolOperations& operations);
    ~ScopedVcsToolOperations();
    ScopedVcsToolOperations(const ScopedVcsToolOperations&) = delete;
    ScopedVcsToolOperations& operator=(const ScopedVcsToolOperations&) = delete;

private:
    VcsToolOperations operations_;
    const VcsToolOperations* replaced_;
};

// The slot of each tool module: assigns the members it provides.
void fill_hosting_tool_operations(VcsToolOperations& ops);
void fill_svn_tool_operations(VcsToolOperations& ops);
void fill_hg_tool_operations(VcsToolOperations& ops);
void fill_p4_tool_operations(VcsToolOperations& ops);
void fill_cvs_tool_operations(VcsToolOperations& ops);
void fill_bzr_tool_operations(VcsToolOperations& ops);
void fill_fossil_tool_operations(VcsToolOperations& ops);
void fill_darcs_tool_operations(VcsToolOperations& ops);

}  // namespace brevora
