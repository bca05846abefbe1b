// The slot of the Darcs module in the VCS router's operations table: assigns the members it provides.
#include "plugins/vcs_darcs_plugin/darcs_commands.hpp"
#include "plugins/vcs_darcs_plugin/darcs_parsers.hpp"
#include "plugins/vcs_plugin/vcs_tool_operations.hpp"

namespace brevora {

namespace {

// The router's parser member for one parser object: the module's process_parser with it.
template <class Parser>
std::string run_darcs_parser(std::string_view text) {
    return vcs_darcs_plugin::process_parser(Parser{}, text);
}

}  // namespace

void fill_darcs_tool_operations(VcsToolOperations& ops) {
    ops.is_darcs_status_block = is_darcs_status_block;
    ops.is_darcs_log_block = is_darcs_log_block;
    ops.compact_darcs_status_for_ai = compact_darcs_status_for_ai;
    ops.compact_darcs_diff_for_ai = compact_darcs_diff_for_ai;
    ops.compact_darcs_log_family_for_ai = compact_darcs_log_family_for_ai;
    ops.compact_darcs_other_for_ai = compact_darcs_other_for_ai;
    ops.darcs_whatsnew_parser = run_darcs_parser<DarcsWhatsnewParser>;
    ops.darcs_record_parser = run_darcs_parser<DarcsRecordParser>;
    ops.darcs_amend_parser = run_darcs_parser<DarcsAmendParser>;
    ops.darcs_obliterate_parser = run_darcs_parser<DarcsObliterateParser>;
}

}  // namespace brevora
