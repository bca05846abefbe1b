/*
 * Decides which p4 sub-command a block of output belongs to and runs single parser objects over
 * such text. P4Block resolves the echoed command line once on construction; the tests then ask it
 * for their word and, failing that, scan the lines for a typical shape or search the lower-cased
 * text for a phrase. The tests are independent and can overlap, so a caller that asks several of
 * them settles the outcome by its order. The overloads on plain text wrap it in a block of its
 * own.
 */
#include "plugins/vcs_p4_plugin/p4_commands.hpp"

#include <utility>

#include "core/utils/lines.hpp"
#include "core/utils/text_utils.hpp"
#include "core/utils/unicode.hpp"
#include "plugins/vcs_line_grammar/vcs_parser_frame.hpp"
#include "plugins/vcs_plugin/vcs_command_line.hpp"

namespace brevora {

namespace {

// Whether some line of the text, trimmed, passes `rule`; the first that does ends the scan.
template <class Rule>
bool any_trimmed_line(std::string_view text, Rule rule) {
    // Blank lines reach the rule as empty views, so a rule must cope with one.
    for (const std::string_view line : lines(text)) {
        if (rule(trim(line))) return true;
    }
    return false;
}

// The block's sub-command word, or else some trimmed line passing `rule`.
template <class Rule>
bool p4_block_test(const P4Block& block, std::string_view word, Rule rule) {
    // A matching word saves the scan, but a different word does not rule the block out: under an
    // echoed "p4 opened", the line "//depot/a.c#3 - edit default change" still passes
    // is_p4_files_block by its shape.
    return block.is_subcommand(word) || any_trimmed_line(block.text(), rule);
}

bool ends_with_any(std::string_view t, std::initializer_list<std::string_view> ends) noexcept {
    for (const std::string_view end : ends) {
        if (t.ends_with(end)) return true;
    }
    return false;
}

bool contains_any(std::string_view t, std::initializer_list<std::string_view> parts) noexcept {
    for (const std::string_view part : parts) {
        if (contains(t, part)) return true;
    }
    return false;
}

}  // namespace

P4Block::P4Block(std::string_view text) : text_(text) {
    std::optional<VcsCommandLine> command = parse_vcs_command_line(text);
    // Without a command line, or with another program, the sub-command stays unset; is_subcommand
    // is then false for every word and only the text can decide.
    if (command && command->program == "p4") subcommand_ = std::move(command->subcommand);
}

bool P4Block::lower_text_contains(std::string_view part) const {
    // Fills the cache on the first call and reuses it later. This writes to a const object, so
    // threads sharing a block need a lock of their own.
    if (!lower_text_) lower_text_ = to_ascii_lower(text_);
    return contains(*lower_text_, part);
}

bool is_p4_subcommand(std::string_view text, std::string_view word) { return P4Block(text).is_subcommand(word); }

bool is_p4_add_block(const P4Block& block) {
    return p4_block_test(block, "add", [](std::string_view t) { return t.ends_with(" - added for add"); });
}

bool is_p4_tag_block(const P4Block& block) {
    return p4_block_test(block, "tag",
                         [](std::string_view t) { return t.starts_with("Tag ") && contains(t, " marked on "); });
}

bool is_p4_copy_block(const P4Block& block) {
    return p4_block_test(block, "copy", [](std::string_view t) { return t.starts_with("//") && contains(t, " -> "); });
}

bool is_p4_edit_block(const P4Block& block) {
    return p4_block_test(block, "edit", [](std::string_view t) { return t.ends_with(" - opened for edit"); });
}

bool is_p4_info_block(const P4Block& block) {
    return p4_block_test(block, "info", [](std::string_view t) {
        return t.starts_with("User name:") || t.starts_with("Client name:") || t.starts_with("Server address:");
    });
}

bool is_p4_move_block(const P4Block& block) {
    // The one line rule here that ignores case; the others compare bytes.
    return p4_block_test(block, "move",
                         [](std::string_view t) { return contains_ignore_ascii_case(t, " - moved from "); });
}

bool is_p4_sync_block(const P4Block& block) {
    if (block.is_subcommand("sync") || block.lower_text_contains("sync completed")) return true;
    return any_trimmed_line(block.text(), [](std::string_view t) {
        // The words must end the line: "//depot/a.c#1 - added for add" belongs to the add test and
        // must not count as a sync.
        return ends_with_any(t, {" - updated", " - added", " - deleted"});
    });
}

bool is_p4_files_block(const P4Block& block) {
    return p4_block_test(block, "files", [](std::string_view t) {
        return t.starts_with("//") && contains(t, '#') && contains(t, " - ");
    });
}

bool is_p4_fstat_block(const P4Block& block) {
    return p4_block_test(block, "fstat", [](std::string_view t) { return t.starts_with("... depotFile"); });
}

bool is_p4_delete_block(const P4Block& block) {
    return p4_block_test(block, "delete", [](std::string_view t) { return t.ends_with(" - deleted for delete"); });
}

bool is_p4_labels_block(const P4Block& block) {
    return p4_block_test(block, "labels",
                         [](std::string_view t) { return t.starts_with("Label ") && contains(t, "by"); });
}

bool is_p4_opened_block(const P4Block& block) {
    return p4_block_test(block, "opened", [](std::string_view t) {
        // Strips the marker from the lambda's own copy of the view, and only once.
        if (t.starts_with("... ")) t.remove_prefix(4);
        // The blank after each action word matters: "//depot/a.c#3 - opened for edit" ends in
        // "edit" and so does not pass, while "//depot/a.c#3 - edit default change" does.
        return t.starts_with("//") && contains(t, '#') && contains_any(t, {" edit ", " add ", " delete "});
    });
}

bool is_p4_revert_block(const P4Block& block) {
    return p4_block_test(block, "revert", [](std::string_view t) { return t.ends_with(" - reverted"); });
}

bool is_p4_shelve_block(const P4Block& block) {
    // "Unshelved change 12" does not match, since its "shelve" is followed by "d" and not by a
    // blank.
    return block.is_subcommand("shelve") || block.lower_text_contains("shelve change");
}

bool is_p4_changes_block(const P4Block& block) {
    return p4_block_test(block, "changes", [](std::string_view t) {
        // The order of the two phrases is left open, so both "Change 12 on 2024/01/02 by dev" and
        // "Change 12 by dev@ws on 2024/01/02" pass.
        return t.starts_with("Change ") && contains(t, " on ") && contains(t, " by ");
    });
}

bool is_p4_filelog_block(const P4Block& block) {
    // Looser than filelog_record, which also wants five words after "change "; a line that passes
    // here may still be kept as it stands there.
    return p4_block_test(block, "filelog",
                         [](std::string_view t) { return t.starts_with("... #") && contains(t, " change "); });
}

bool is_p4_resolve_block(const P4Block& block) {
    return p4_block_test(block, "resolve", [](std::string_view t) {
        // Has to come before the first word is read: an empty line has none, and this test turns
        // it away.
        if (!contains_any(t, {" - resolved using ", " - skipped "})) return false;
        return (*whitespace_words(t).begin()).starts_with("//");  // t holds a word: it is trimmed and not blank
    });
}

bool is_p4_unshelve_block(const P4Block& block) {
    return block.is_subcommand("unshelve") || block.lower_text_contains("unshelved change") ||
           block.lower_text_contains("unshelve of change");
}

bool is_p4_context_diff_block(const P4Block& block) {
    if (block.lower_text_contains(" -dc")) return true;
    return any_trimmed_line(block.text(), [](std::string_view t) {
        // The size test keeps out empty lines, for which find_first_not_of also gives npos. The
        // limit of five matches the rows that compact_p4_context_diff removes.
        return t.size() >= 5 && t.find_first_not_of('*') == std::string_view::npos;
    });
}

// Each of these overloads parses the command line anew, so code with several questions about one
// text should build a P4Block and pass that. The explicit constructor in the call selects the
// block overload, not this one again.
bool is_p4_add_block(std::string_view text) { return is_p4_add_block(P4Block(text)); }
bool is_p4_tag_block(std::string_view text) { return is_p4_tag_block(P4Block(text)); }
bool is_p4_copy_block(std::string_view text) { return is_p4_copy_block(P4Block(text)); }
bool is_p4_edit_block(std::string_view text) { return is_p4_edit_block(P4Block(text)); }
bool is_p4_info_block(std::string_view text) { return is_p4_info_block(P4Block(text)); }
bool is_p4_move_block(std::string_view text) { return is_p4_move_block(P4Block(text)); }
bool is_p4_sync_block(std::string_view text) { return is_p4_sync_block(P4Block(text)); }
bool is_p4_files_block(std::string_view text) { return is_p4_files_block(P4Block(text)); }
bool is_p4_fstat_block(std::string_view text) { return is_p4_fstat_block(P4Block(text)); }
bool is_p4_delete_block(std::string_view text) { return is_p4_delete_block(P4Block(text)); }
bool is_p4_labels_block(std::string_view text) { return is_p4_labels_block(P4Block(text)); }
bool is_p4_opened_block(std::string_view text) { return is_p4_opened_block(P4Block(text)); }
bool is_p4_revert_block(std::string_view text) { return is_p4_revert_block(P4Block(text)); }
bool is_p4_shelve_block(std::string_view text) { return is_p4_shelve_block(P4Block(text)); }
bool is_p4_changes_block(std::string_view text) { return is_p4_changes_block(P4Block(text)); }
bool is_p4_filelog_block(std::string_view text) { return is_p4_filelog_block(P4Block(text)); }
bool is_p4_resolve_block(std::string_view text) { return is_p4_resolve_block(P4Block(text)); }
bool is_p4_unshelve_block(std::string_view text) { return is_p4_unshelve_block(P4Block(text)); }
bool is_p4_context_diff_block(std::string_view text) { return is_p4_context_diff_block(P4Block(text)); }

std::string vcs_p4_plugin::process_parser(const VcsCommandParser& parser, std::string_view text) {
    // An empty optional means that the frame has nothing to show, and the caller then gets a copy
    // of its input.
    if (std::optional<std::string> result = run_vcs_parser_frame(parser, text, VcsRendering::PerforceDarcs)) {
        return std::move(*result);
    }
    return std::string(text);
}

}  // namespace brevora
