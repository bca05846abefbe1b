// The slot of the Fossil module in the VCS router's operations table: assigns the members it provides.
#include "plugins/vcs_fossil_plugin/fossil_commands.hpp"
#include "plugins/vcs_fossil_plugin/fossil_parsers.hpp"
#include "plugins/vcs_plugin/vcs_tool_operations.hpp"

namespace brevora {

namespace {

// The router's parser member for one parser object: the module's process_parser with it.
template <class Parser>
std::string run_fossil_parser(std::string_view text) {
    return vcs_fossil_plugin::process_parser(Parser{}, text);
}

}  // namespace

void fill_fossil_tool_operations(VcsToolOperations& ops) {
    ops.is_fossil_status_block = is_fossil_status_block;
    ops.is_fossil_log_block = is_fossil_log_block;
    ops.compact_fossil_status_for_ai = compact_fossil_status_for_ai;
    ops.compact_fossil_diff_for_ai = compact_fossil_diff_for_ai;
    ops.compact_fossil_log_family_for_ai = compact_fossil_log_family_for_ai;
    ops.compact_fossil_other_for_ai = compact_fossil_other_for_ai;
    ops.fossil_changes_parser = run_fossil_parser<FossilChangesParser>;
    ops.fossil_timeline_parser = run_fossil_parser<FossilTimelineParser>;
    ops.fossil_undo_parser = run_fossil_parser<FossilUndoParser>;
    ops.fossil_stash_parser = run_fossil_parser<FossilStashParser>;
    ops.fossil_merge_parser = run_fossil_parser<FossilMergeParser>;
    ops.fossil_sync_parser = run_fossil_parser<FossilSyncParser>;
}

}  // namespace brevora
