#pragma once
// The spine of the Perforce module: which p4 sub-command printed a block of output, told by its
// echoed command line or else by the shape of its lines, and the runner that applies one parser
// object and renders its lines.

#include <optional>
#include <string>
#include <string_view>

#include "plugins/vcs_line_grammar/vcs_line.hpp"

namespace brevora {

// The diagnostic module paths of the Perforce module.
inline constexpr std::string_view kP4MethodsTarget = "brevora::plugins::vcs_p4_plugin::methods";
inline constexpr std::string_view kP4ParserTarget = "brevora::plugins::vcs_p4_plugin::parser";

// One block of p4 output as the block tests read it: the sub-command of its echoed command line
// resolved once, and an ASCII-lower-cased copy of the text made on first need. The dispatchers
// ask many tests of one block through it; it views the text, which must outlive it.
class P4Block {
public:
    explicit P4Block(std::string_view text);

    std::string_view text() const noexcept { return text_; }
    // Whether the echoed command line (the first non-blank line) runs p4 with this lower-case
    // sub-command ("P4.EXE Opened" runs "opened"), as the process-wide route table resolves it.
    bool is_subcommand(std::string_view word) const noexcept { return subcommand_ && *subcommand_ == word; }
    // Whether the lower-cased text holds `part` (lower case).
    bool lower_text_contains(std::string_view part) const;

private:
    std::string_view text_;
    std::optional<std::string> subcommand_;
    mutable std::optional<std::string> lower_text_;
};

// Whether the echoed command line runs p4 with this lower-case sub-command; false without a
// route that lists p4.
bool is_p4_subcommand(std::string_view text, std::string_view word);

// The block tests: true for the sub-command word in brackets, or else when some line, trimmed,
// has the shape given (byte comparisons, case-sensitive unless "any case" is said).
// - add ("add"): ends with " - added for add".
// - tag ("tag"): begins with "Tag " and holds " marked on ".
// - copy ("copy"): begins with "//" and holds " -> ".
// - edit ("edit"): ends with " - opened for edit".
// - info ("info"): begins with "User name:", "Client name:" or "Server address:".
// - move ("move"): holds " - moved from " in any case.
// - sync ("sync"): the text holds "sync completed" in any case, or a line ends with " - updated",
//   " - added" or " - deleted".
// - files ("files"): begins with "//" and holds "#" and " - ".
// - fstat ("fstat"): begins with "... depotFile".
// - delete ("delete"): ends with " - deleted for delete".
// - labels ("labels"): begins with "Label " and holds "by".
// - opened ("opened"): without one leading "... ", begins with "//" and holds "#" and one of
//   " edit ", " add ", " delete ".
// - revert ("revert"): ends with " - reverted".
// - shelve ("shelve"): the text holds "shelve change" in any case.
// - changes ("changes"): begins with "Change " and holds " on " and " by ".
// - filelog ("filelog"): begins with "... #" and holds " change ".
// - resolve ("resolve"): holds " - resolved using " or " - skipped ", and its first word begins
//   with "//".
// - unshelve ("unshelve"): the text holds "unshelved change" or "unshelve of change" in any case.
bool is_p4_add_block(const P4Block& block);
bool is_p4_tag_block(const P4Block& block);
bool is_p4_copy_block(const P4Block& block);
bool is_p4_edit_block(const P4Block& block);
bool is_p4_info_block(const P4Block& block);
bool is_p4_move_block(const P4Block& block);
bool is_p4_sync_block(const P4Block& block);
bool is_p4_files_block(const P4Block& block);
bool is_p4_fstat_block(const P4Block& block);
bool is_p4_delete_block(const P4Block& block);
bool is_p4_labels_block(const P4Block& block);
bool is_p4_opened_block(const P4Block& block);
bool is_p4_revert_block(const P4Block& block);
bool is_p4_shelve_block(const P4Block& block);
bool is_p4_changes_block(const P4Block& block);
bool is_p4_filelog_block(const P4Block& block);
bool is_p4_resolve_block(const P4Block& block);
bool is_p4_unshelve_block(const P4Block& block);
// A context diff: the text holds " -dc" in any case, or a trimmed line of five or more bytes is
// made of "*" only. No sub-command word.
bool is_p4_context_diff_block(const P4Block& block);

// The same tests on a text of their own.
bool is_p4_add_block(std::string_view text);
bool is_p4_tag_block(std::string_view text);
bool is_p4_copy_block(std::string_view text);
bool is_p4_edit_block(std::string_view text);
bool is_p4_info_block(std::string_view text);
bool is_p4_move_block(std::string_view text);
bool is_p4_sync_block(std::string_view text);
bool is_p4_files_block(std::string_view text);
bool is_p4_fstat_block(std::string_view text);
bool is_p4_delete_block(std::string_view text);
bool is_p4_labels_block(std::string_view text);
bool is_p4_opened_block(std::string_view text);
bool is_p4_revert_block(std::string_view text);
bool is_p4_shelve_block(std::string_view text);
bool is_p4_changes_block(std::string_view text);
bool is_p4_filelog_block(std::string_view text);
bool is_p4_resolve_block(std::string_view text);
bool is_p4_unshelve_block(std::string_view text);
bool is_p4_context_diff_block(std::string_view text);

namespace vcs_p4_plugin {

// The parser's lines of `text` in the Perforce rendering, joined by "\n" and trimmed; the text
// unchanged when the parser gives nothing or its lines render to white space only. The result
// may be longer than the text; no command line is added.
std::string process_parser(const VcsCommandParser& parser, std::string_view text);

}  // namespace vcs_p4_plugin

}  // namespace brevora
