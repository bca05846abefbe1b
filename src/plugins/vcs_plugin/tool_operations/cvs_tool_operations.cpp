// The slot of the CVS module in the VCS router's operations table: assigns the members it provides.
#include "plugins/vcs_cvs_plugin/cvs_commands.hpp"
#include "plugins/vcs_cvs_plugin/cvs_parsers.hpp"
#include "plugins/vcs_plugin/vcs_tool_operations.hpp"

namespace brevora {

namespace {

// The router's parser member for one parser object: the module's process_parser with it.
template <class Parser>
std::string run_cvs_parser(std::string_view text) {
    return vcs_cvs_plugin::process_parser(Parser{}, text);
}

}  // namespace

void fill_cvs_tool_operations(VcsToolOperations& ops) {
    ops.is_cvs_status_block = is_cvs_status_block;
    ops.is_cvs_log_block = is_cvs_log_block;
    ops.compact_cvs_status_for_ai = compact_cvs_status_for_ai;
    ops.compact_cvs_diff_for_ai = compact_cvs_diff_for_ai;
    ops.compact_cvs_log_family_for_ai = compact_cvs_log_family_for_ai;
    ops.compact_cvs_other_for_ai = compact_cvs_other_for_ai;
    ops.compact_cvs_history_lines = compact_cvs_history_lines;
    ops.cvs_update_parser = run_cvs_parser<CvsUpdateParser>;
    ops.cvs_edit_parser = run_cvs_parser<CvsEditParser>;
    ops.cvs_commit_parser = run_cvs_parser<CvsCommitParser>;
    ops.cvs_tag_parser = run_cvs_parser<CvsTagParser>;
}

}  // namespace brevora
