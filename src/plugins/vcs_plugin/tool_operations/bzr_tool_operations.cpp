// The slot of the Bazaar module in the VCS router's operations table: assigns the members it provides.
#include "plugins/vcs_bzr_plugin/bzr_commands.hpp"
#include "plugins/vcs_bzr_plugin/bzr_parsers.hpp"
#include "plugins/vcs_plugin/vcs_tool_operations.hpp"

namespace brevora {

namespace {

// The router's parser member for one parser object: the module's process_parser with it.
template <class Parser>
std::string run_bzr_parser(std::string_view text) {
    return vcs_bzr_plugin::process_parser(Parser{}, text);
}

}  // namespace

void fill_bzr_tool_operations(VcsToolOperations& ops) {
    ops.is_bzr_status_block = is_bzr_status_block;
    ops.is_bzr_log_block = is_bzr_log_block;
    ops.compact_bzr_status_for_ai = compact_bzr_status_for_ai;
    ops.compact_bzr_diff_for_ai = compact_bzr_diff_for_ai;
    ops.compact_bzr_log_family_for_ai = compact_bzr_log_family_for_ai;
    ops.compact_bzr_other_for_ai = compact_bzr_other_for_ai;
    ops.bzr_resolve_parser = run_bzr_parser<BzrResolveParser>;
    ops.bzr_pull_parser = run_bzr_parser<BzrPullParser>;
    ops.bzr_push_parser = run_bzr_parser<BzrPushParser>;
    ops.bzr_merge_parser = run_bzr_parser<BzrMergeParser>;
    ops.bzr_branch_parser = run_bzr_parser<BzrBranchParser>;
}

}  // namespace brevora
