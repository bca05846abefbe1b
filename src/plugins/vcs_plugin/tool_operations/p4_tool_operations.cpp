// The slot of the Perforce module in the VCS router's operations table: assigns the members it provides.
#include "plugins/vcs_p4_plugin/p4_changes.hpp"
#include "plugins/vcs_p4_plugin/p4_commands.hpp"
#include "plugins/vcs_p4_plugin/p4_dispatchers.hpp"
#include "plugins/vcs_plugin/vcs_tool_operations.hpp"

namespace brevora {

void fill_p4_tool_operations(VcsToolOperations& ops) {
    ops.is_p4_opened_block = is_p4_opened_block;
    ops.is_p4_changes_block = is_p4_changes_block;
    ops.is_p4_labels_block = is_p4_labels_block;
    ops.is_p4_fstat_block = is_p4_fstat_block;
    ops.is_p4_info_block = is_p4_info_block;
    ops.is_p4_subcommand = is_p4_subcommand;
    ops.compact_p4_status_for_ai = compact_p4_status_for_ai;
    ops.compact_p4_diff_for_ai = compact_p4_diff_for_ai;
    ops.compact_p4_log_family_for_ai = compact_p4_log_family_for_ai;
    ops.compact_p4_other_for_ai = compact_p4_other_for_ai;
}

}  // namespace brevora
