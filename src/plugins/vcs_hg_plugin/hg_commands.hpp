#pragma once
// The spine of the Mercurial module: the sub-command of the echoed command line, the fifteen
// block tests that tell hg's output families apart (by that sub-command, else by markers hg
// prints), and the runner that applies one parser object and renders its lines.

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "plugins/vcs_line_grammar/vcs_line.hpp"

namespace brevora {

// The sub-command of the echoed command line (the first non-blank line) when that line runs hg,
// lower case ("HG LOG -l 3" gives "log"), as the process-wide route table resolves it; none
// without such a line or without a route that lists hg.
std::optional<std::string> hg_subcommand(std::string_view text);

// One text as the block tests read it: its sub-command, resolved once, and the content markers,
// searched ignoring ASCII case. A test asked alone searches the text for its own markers; a caller
// that asks many tests (the log-family dispatcher) calls scan_markers() first, one pass that finds
// the first, in the dispatcher's order, of the markers its tests look for, which then answers
// most of their questions without another search. Belongs to one call on one thread.
class HgOutput {
public:
    explicit HgOutput(std::string_view text) noexcept : text_(text) {}

    std::string_view text() const noexcept { return text_; }
    void scan_markers();
    // Whether the sub-command is one of `words` (lower case).
    bool subcommand_is(std::initializer_list<std::string_view> words) const;
    // Whether one of the lower-case `markers` occurs, ASCII case ignored.
    bool contains_any(std::initializer_list<std::string_view> markers) const;
    // Whether the text begins with the lower-case `marker`, ASCII case ignored.
    bool starts_with(std::string_view marker) const noexcept;

private:
    bool contains(std::string_view marker) const;

    std::string_view text_;
    bool scanned_ = false;
    std::optional<std::size_t> first_marker_;  // after scan_markers: the first dispatcher marker found
    mutable std::optional<std::optional<std::string>> subcommand_;
};

// Each test answers yes for its sub-command words without reading the content; otherwise by its
// content rule, markers matched ignoring ASCII case:
// - log: "log"; holds "changeset:".
// - diff: "diff"; holds "diff -r ".
// - status: "st", "status", "update", "summary", "summarize"; begins with "m ", "a " or "? "; and
//   in both cases no diff block.
// - heads: "heads"; parents: "parents"; both: begins with "changeset:".
// - incoming: "incoming"; holds "comparing with ". outgoing: "outgoing"; holds "searching for
//   changes".
// - merge-like: holds "merging with ", "auto-merging " or "merge completed".
// - rollback-like: holds "rollback completed" or "rolling back to ".
// - backout-like: holds "backing out changeset " or "backed out changeset ".
// - shelve-like: holds "shelved as ". tag-like: holds "tag '".
// - phase-like: holds " (public)" or " (draft)".
// - bookmarks-like: a trimmed line other than "hg bookmarks" (any case) begins with "*" or holds
//   " @ " (case as it stands).
// - other-like: "copy", "move", "purge", "paths", "verify", "config", "archive", "identify",
//   "summarize", "transplant"; no content rule.
// "Begins with" reads the very first bytes: a leading blank line defeats it.
bool is_hg_log_block(const HgOutput& output);
bool is_hg_diff_block(const HgOutput& output);
bool is_hg_status_block(const HgOutput& output);
bool is_hg_heads_block(const HgOutput& output);
bool is_hg_parents_block(const HgOutput& output);
bool is_hg_incoming_block(const HgOutput& output);
bool is_hg_outgoing_block(const HgOutput& output);
bool is_hg_merge_like_block(const HgOutput& output);
bool is_hg_rollback_like_block(const HgOutput& output);
bool is_hg_backout_like_block(const HgOutput& output);
bool is_hg_shelve_like_block(const HgOutput& output);
bool is_hg_phase_like_block(const HgOutput& output);
bool is_hg_bookmarks_like_block(const HgOutput& output);
bool is_hg_tag_like_block(const HgOutput& output);
bool is_hg_other_like_block(const HgOutput& output);

// The same tests on a text, asked one at a time.
bool is_hg_log_block(std::string_view text);
bool is_hg_diff_block(std::string_view text);
bool is_hg_status_block(std::string_view text);
bool is_hg_heads_block(std::string_view text);
bool is_hg_parents_block(std::string_view text);
bool is_hg_incoming_block(std::string_view text);
bool is_hg_outgoing_block(std::string_view text);
bool is_hg_merge_like_block(std::string_view text);
bool is_hg_rollback_like_block(std::string_view text);
bool is_hg_backout_like_block(std::string_view text);
bool is_hg_shelve_like_block(std::string_view text);
bool is_hg_phase_like_block(std::string_view text);
bool is_hg_bookmarks_like_block(std::string_view text);
bool is_hg_tag_like_block(std::string_view text);
bool is_hg_other_like_block(std::string_view text);

namespace vcs_hg_plugin {

// The first line of the text whose trimmed form is not empty, as it stands (line end removed,
// not trimmed); empty when every line is blank.
std::string_view first_non_empty_line(std::string_view text) noexcept;

// The parser's lines of `text` in the Mercurial rendering, joined by "\n" and trimmed, under the
// text's first non-blank line as it stands unless the body already begins with it; the text
// unchanged when the parser gives nothing or its lines render to white space only. The result
// may be longer than the text.
std::string process_parser(const VcsCommandParser& parser, std::string_view text);

}  // namespace vcs_hg_plugin

}  // namespace brevora
