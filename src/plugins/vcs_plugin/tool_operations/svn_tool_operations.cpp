// The slot of the Subversion module in the VCS router's operations table: assigns the members it provides.
#include "plugins/vcs_plugin/vcs_tool_operations.hpp"
#include "plugins/vcs_svn_plugin/svn_commands.hpp"
#include "plugins/vcs_svn_plugin/svn_commit_merge.hpp"
#include "plugins/vcs_svn_plugin/svn_blame.hpp"
#include "plugins/vcs_svn_plugin/svn_entry_operations.hpp"
#include "plugins/vcs_svn_plugin/svn_maintenance_parsers.hpp"
#include "plugins/vcs_svn_plugin/svn_status_parsers.hpp"

namespace brevora {

namespace {

// The router's parser member for one parser object: the module's process_parser with it.
template <class Parser>
std::string run_svn_parser(std::string_view text) {
    // Each instantiation depends on the text alone: it builds its parser anew, hands it to the
    // module's shared driver and returns the resulting string.
    return vcs_svn_plugin::process_parser(Parser{}, text);
}

}  // namespace

// Writes the Subversion members and leaves the rest of `ops` untouched. The assignments do not
// depend on each other, so their order is free.
void fill_svn_tool_operations(VcsToolOperations& ops) {
    ops.is_svn_status_block = is_svn_status_block;
    ops.is_svn_log_block = is_svn_log_block;
    ops.is_svn_blame_block = is_svn_blame_block;
    ops.is_svn_list_block = is_svn_list_block;
    ops.is_svn_prop_block = is_svn_prop_block;
    ops.is_svn_info_block = is_svn_info_block;
    // There is no status function among these direct assignments; the status member is filled from
    // a parser object at the end of the function.
    ops.compact_svn_diff_for_ai = compact_svn_diff_for_ai;
    ops.compact_svn_log_for_ai = compact_svn_log_for_ai;
    ops.compact_svn_commit_for_ai = compact_svn_commit_for_ai;
    ops.compact_svn_merge_enhanced = compact_svn_merge_enhanced;
    ops.compact_svn_blame_for_ai = compact_svn_blame_for_ai;
    ops.compact_svn_list_for_ai = compact_svn_list_for_ai;
    ops.compact_svn_prop_for_ai = compact_svn_prop_for_ai;
    ops.compact_svn_info_for_ai = compact_svn_info_for_ai;
    ops.compact_svn_other_for_ai = compact_svn_other_for_ai;
    // These members need the wrapper because the module offers parser types here, not functions.
    // The instantiations have identical signatures, so the compiler cannot notice two swapped
    // types; check that each member and its parser name the same subcommand.
    ops.svn_update_parser = run_svn_parser<SvnUpdateParser>;
    ops.svn_switch_parser = run_svn_parser<SvnSwitchParser>;
    ops.svn_relocate_parser = run_svn_parser<SvnRelocateParser>;
    // Lock and unlock have a parser type each, as do switch and relocate above.
    ops.svn_lock_parser = run_svn_parser<SvnLockParser>;
    ops.svn_unlock_parser = run_svn_parser<SvnUnlockParser>;
    ops.svn_revert_parser = run_svn_parser<SvnRevertParser>;
    ops.svn_cleanup_parser = run_svn_parser<SvnCleanupParser>;
    ops.svn_resolve_parser = run_svn_parser<SvnResolveParser>;
    ops.svn_export_parser = run_svn_parser<SvnExportParser>;
    ops.svn_status_parser = run_svn_parser<SvnStatusParser>;
}

}  // namespace brevora
