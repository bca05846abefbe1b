// The slot of the Mercurial module in the VCS router's operations table: assigns the members it provides.
#include "plugins/vcs_hg_plugin/hg_commands.hpp"
#include "plugins/vcs_hg_plugin/hg_entry_operations.hpp"
#include "plugins/vcs_hg_plugin/hg_graft_histedit_shelve.hpp"
#include "plugins/vcs_hg_plugin/hg_listing_parsers.hpp"
#include "plugins/vcs_hg_plugin/hg_subcommand_parsers.hpp"
#include "plugins/vcs_hg_plugin/hg_working_copy_parsers.hpp"
#include "plugins/vcs_plugin/vcs_tool_operations.hpp"

namespace brevora {

namespace {

// The router's parser member for one parser object: the module's process_parser with it.
template <class Parser>
std::string run_hg_parser(std::string_view text) {
    // The parser type is fixed at compile time and a new object is made for each call, so its
    // members carry nothing from one text to the next.
    return vcs_hg_plugin::process_parser(Parser{}, text);
}

}  // namespace

// Only stores functions; no text is parsed here. Members of `ops` that belong to other tools keep
// the values they had, so the slots can be filled in any order, and filling this one twice gives
// the same table.
void fill_hg_tool_operations(VcsToolOperations& ops) {
    // The module's functions are stored directly. The same spelling on both sides is no clash: the
    // left name is a member of the table, the right one a function found in the enclosing
    // namespace.
    ops.is_hg_status_block = is_hg_status_block;
    ops.is_hg_log_block = is_hg_log_block;
    ops.is_hg_heads_block = is_hg_heads_block;
    ops.is_hg_parents_block = is_hg_parents_block;
    ops.is_hg_incoming_block = is_hg_incoming_block;
    ops.is_hg_outgoing_block = is_hg_outgoing_block;
    ops.compact_hg_status_for_ai = compact_hg_status_for_ai;
    ops.compact_hg_diff_for_ai = compact_hg_diff_for_ai;
    ops.compact_hg_log_family_for_ai = compact_hg_log_family_for_ai;
    ops.compact_hg_other_for_ai = compact_hg_other_for_ai;
    // Shelve output has two separate entries, this function and `hg_shelve_parser` below; changing
    // one assignment leaves the other as it was.
    ops.compact_hg_shelve_enhanced = compact_hg_shelve_enhanced;
    ops.compact_hg_graft_enhanced = compact_hg_graft_enhanced;
    ops.compact_hg_histedit_enhanced = compact_hg_histedit_enhanced;
    // From here on each member gets its own instantiation of the wrapper. They all share one
    // signature, text in and string out, so naming the wrong parser type on a line still compiles
    // and shows only in the output.
    ops.hg_clone_parser = run_hg_parser<HgCloneParser>;
    ops.hg_update_parser = run_hg_parser<HgUpdateParser>;
    ops.hg_merge_parser = run_hg_parser<HgMergeParser>;
    ops.hg_rollback_parser = run_hg_parser<HgRollbackParser>;
    ops.hg_backout_parser = run_hg_parser<HgBackoutParser>;
    ops.hg_shelve_parser = run_hg_parser<HgShelveParser>;
    ops.hg_phase_parser = run_hg_parser<HgPhaseParser>;
    ops.hg_bookmarks_parser = run_hg_parser<HgBookmarksParser>;
    ops.hg_tag_parser = run_hg_parser<HgTagParser>;
    ops.hg_pull_parser = run_hg_parser<HgPullParser>;
    ops.hg_push_parser = run_hg_parser<HgPushParser>;
    ops.hg_commit_parser = run_hg_parser<HgCommitParser>;
    ops.hg_branches_parser = run_hg_parser<HgBranchesParser>;
    ops.hg_copy_parser = run_hg_parser<HgCopyParser>;
    ops.hg_move_parser = run_hg_parser<HgMoveParser>;
    ops.hg_purge_parser = run_hg_parser<HgPurgeParser>;
    ops.hg_archive_parser = run_hg_parser<HgArchiveParser>;
    ops.hg_verify_parser = run_hg_parser<HgVerifyParser>;
    ops.hg_identify_parser = run_hg_parser<HgIdentifyParser>;
    ops.hg_paths_parser = run_hg_parser<HgPathsParser>;
    ops.hg_config_parser = run_hg_parser<HgConfigParser>;
    ops.hg_summarize_parser = run_hg_parser<HgSummarizeParser>;
    ops.hg_transplant_parser = run_hg_parser<HgTransplantParser>;
}

}  // namespace brevora
