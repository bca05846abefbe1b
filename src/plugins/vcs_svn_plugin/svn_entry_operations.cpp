/*
 * Connects each kind of svn output with its parser or summary. Most entries run a parser object
 * through process_parser and then put the command line back on top, as the rendering does not add
 * it. Merge output takes another path, because its summary already begins with the first line.
 * Output without an entry of its own is sorted by sub-command first and by shape only after that.
 */
#include "plugins/vcs_svn_plugin/svn_entry_operations.hpp"

#include <optional>

#include "core/plugin_dispatcher/plugin.hpp"
#include "core/utils/diagnostics.hpp"
#include "plugins/vcs_line_grammar/vcs_parser_frame.hpp"
#include "plugins/vcs_svn_plugin/svn_blame.hpp"
#include "plugins/vcs_svn_plugin/svn_commands.hpp"
#include "plugins/vcs_svn_plugin/svn_commit_merge.hpp"
#include "plugins/vcs_svn_plugin/svn_diff_parser.hpp"
#include "plugins/vcs_svn_plugin/svn_info_records.hpp"
#include "plugins/vcs_svn_plugin/svn_list_parser.hpp"
#include "plugins/vcs_svn_plugin/svn_log_parser.hpp"
#include "plugins/vcs_svn_plugin/svn_parser_helpers.hpp"
#include "plugins/vcs_svn_plugin/svn_prop_parser.hpp"

namespace brevora {

namespace {

std::string parsed_under_command_line(const VcsCommandParser& parser, std::string_view text) {
    // Both calls get the full text: process_parser reads the output from it, and
    // prepend_command_line needs it to find the command line.
    return prepend_command_line(text, vcs_svn_plugin::process_parser(parser, text));
}

}  // namespace

std::string compact_svn_diff_for_ai(std::string_view text) {
    const DiagSpan span{kSvnMethodsTarget, "compact_svn_diff_for_ai", DiagLevel::Trace};
    return parsed_under_command_line(SvnDiffParser{}, text);
}

std::string compact_svn_info_for_ai(std::string_view text) {
    const DiagSpan span{kSvnMethodsTarget, "compact_svn_info_for_ai", DiagLevel::Trace};
    return parsed_under_command_line(SvnInfoParser{}, text);
}

std::string compact_svn_list_for_ai(std::string_view text) {
    const DiagSpan span{kSvnMethodsTarget, "compact_svn_list_for_ai", DiagLevel::Trace};
    return parsed_under_command_line(SvnListParser{}, text);
}

std::string compact_svn_prop_for_ai(std::string_view text) {
    const DiagSpan span{kSvnMethodsTarget, "compact_svn_prop_for_ai", DiagLevel::Trace};
    return parsed_under_command_line(SvnPropParser{}, text);
}

std::string compact_svn_log_for_ai(std::string_view text) {
    const DiagSpan span{kSvnMethodsTarget, "compact_svn_log_for_ai", DiagLevel::Trace};
    // A missing sub-command compares unequal to "merge", so such text goes to the log parser.
    if (svn_subcommand(text) == "merge") return guard_no_inflation(text, compress_merge(text));
    return parsed_under_command_line(SvnLogParser{}, text);
}

std::string compact_svn_commit_for_ai(std::string_view text) {
    const DiagSpan span{kSvnMethodsTarget, "compact_svn_commit_for_ai", DiagLevel::Trace};
    // The commit rules do not match an "svn commit" line, so a rewritten body has lost it and it
    // is restored here.
    return prepend_command_line(text, compact_svn_commit_lines(text));
}

std::string compact_svn_other_for_ai(std::string_view text) {
    const std::optional<std::string> subcommand = svn_subcommand(text);
    // The named sub-commands must be settled before the shape tests. A blame line such as "42 user
    // int x = 1;" has five words or more with digits first and would also pass the list test.
    if (subcommand == "list") return compact_svn_list_for_ai(text);
    if (subcommand == "info") return compact_svn_info_for_ai(text);
    if (subcommand == "blame" || subcommand == "annotate") return compact_svn_blame_for_ai(text);
    if (subcommand == "propget" || subcommand == "proplist") return compact_svn_prop_for_ai(text);
    // The order matters because the line rules overlap: a line that satisfies both the list and
    // the blame rule is treated as a listing.
    if (is_svn_list_block(text)) return compact_svn_list_for_ai(text);
    if (is_svn_blame_block(text)) return compact_svn_blame_for_ai(text);
    if (is_svn_prop_block(text)) return compact_svn_prop_for_ai(text);
    if (is_svn_info_block(text)) return compact_svn_info_for_ai(text);
    return std::string(text);
}

}  // namespace brevora
