/*
 * Decides what kind of Mercurial output a text holds and runs a parser over such a text. The block
 * tests ask an HgOutput which subcommand its echoed command line names and whether certain marker
 * texts occur in it. The object remembers the parsed subcommand, and after scan_markers also the
 * first dispatcher marker found, so several tests on one object share that work. Results are the
 * same without the scan, only found by separate searches. The tests overlap, so the order in which
 * they are asked matters.
 */
#include "plugins/vcs_hg_plugin/hg_commands.hpp"

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

#include "core/utils/diagnostics.hpp"
#include "core/utils/lines.hpp"
#include "core/utils/literal_matcher.hpp"
#include "core/utils/text_utils.hpp"
#include "core/utils/unicode.hpp"
#include "plugins/vcs_hg_plugin/hg_parser_helpers.hpp"
#include "plugins/vcs_line_grammar/vcs_parser_frame.hpp"
#include "plugins/vcs_plugin/vcs_command_line.hpp"

namespace brevora {

std::optional<std::string> hg_subcommand(std::string_view text) {
    std::optional<VcsCommandLine> command = parse_vcs_command_line(text);
    // A command line of another program counts as none, which leaves the block tests to judge by
    // markers.
    if (!command || command->program != "hg") return std::nullopt;
    return std::move(command->subcommand);
}

namespace {

// The content markers of the tests the log-family dispatcher asks, in the order it asks them:
// outgoing, incoming, merge-like, rollback-like, backout-like, shelve-like, phase-like, tag-like.
constexpr std::array<std::string_view, 13> kDispatcherMarkers = {
    "searching for changes", "comparing with ", "merging with ", "auto-merging ", "merge completed",
    "rollback completed",    "rolling back to ", "backing out changeset ", "backed out changeset ",
    "shelved as ",           " (public)",       " (draft)",               "tag '"};

// Built on the first call and then reused; the language makes that initialisation thread-safe. The
// patterns are passed in array order, because HgOutput::contains compares a pattern's number with
// an index into kDispatcherMarkers.
const LiteralMatcher& dispatcher_markers() {
    static const LiteralMatcher matcher(std::vector<std::string_view>(kDispatcherMarkers.begin(), kDispatcherMarkers.end()),
                                        LiteralMatcherOptions{.ascii_case_insensitive = true});
    return matcher;
}

}  // namespace

void HgOutput::scan_markers() {
    if (scanned_) return;
    first_marker_ = dispatcher_markers().lowest_pattern(text_);
    // Kept apart from first_marker_, because an empty first_marker_ after a scan means that no
    // marker occurs, not that nobody has looked.
    scanned_ = true;
}

bool HgOutput::subcommand_is(std::initializer_list<std::string_view> words) const {
    // The outer optional says whether the question was asked, the inner one whether there is an hg
    // subcommand, so a failed parse is remembered too. This writes to the object from a const
    // method: do not query one object from several threads at once.
    if (!subcommand_) subcommand_ = hg_subcommand(text_);
    const std::optional<std::string>& subcommand = *subcommand_;
    return subcommand && std::find(words.begin(), words.end(), *subcommand) != words.end();
}

bool HgOutput::contains_any(std::initializer_list<std::string_view> markers) const {
    return std::any_of(markers.begin(), markers.end(), [this](std::string_view marker) { return contains(marker); });
}

// After the scan a dispatcher marker listed before the first one found is absent and that one is
// present; any other marker is searched for.
bool HgOutput::contains(std::string_view marker) const {
    if (scanned_) {
        const auto listed = std::find(kDispatcherMarkers.begin(), kDispatcherMarkers.end(), marker);
        // Markers outside the list, such as "changeset:" and "diff -r ", go to the plain search
        // below, as does a listed marker spelled in another case.
        if (listed != kDispatcherMarkers.end()) {
            const auto index = static_cast<std::size_t>(listed - kDispatcherMarkers.begin());
            // If the scan found "auto-merging ", index 3, then "merging with " at 2 is known to be
            // absent and index 3 itself to be present. "merge completed" at 4 is still open and
            // has to be searched for.
            if (!first_marker_ || index < *first_marker_) return false;
            if (index == *first_marker_) return true;
        }
    }
    // Ignores ASCII case just as the matcher does, so an answer does not depend on whether the
    // scan ran.
    return contains_ignore_ascii_case(text_, marker);
}

bool HgOutput::starts_with(std::string_view marker) const noexcept {
    // Looks only at the start of the text. Output that begins with its echoed command line does
    // not match a marker here and is recognised by its subcommand instead.
    return starts_with_ignore_ascii_case(text_, marker);
}

namespace {

// The span of a block test, named after it.
DiagSpan block_span(std::string_view name) noexcept { return DiagSpan{kHgMethodsTarget, name, DiagLevel::Trace}; }

}  // namespace

// A "changeset:" anywhere is enough, so a text that passes the heads or parents test by its
// opening marker passes this one too.
bool is_hg_log_block(const HgOutput& output) {
    const DiagSpan span = block_span("is_hg_log_block");
    return output.subcommand_is({"log"}) || output.contains_any({"changeset:"});
}

bool is_hg_diff_block(const HgOutput& output) {
    const DiagSpan span = block_span("is_hg_diff_block");
    return output.subcommand_is({"diff"}) || output.contains_any({"diff -r "});
}

bool is_hg_status_block(const HgOutput& output) {
    const DiagSpan span = block_span("is_hg_status_block");
    // Case is ignored, so "m " matches an opening "M src/app.c".
    const bool candidate = output.subcommand_is({"st", "status", "update", "summary", "summarize"}) ||
                           output.starts_with("m ") || output.starts_with("a ") || output.starts_with("? ");
    // A diff takes precedence: even under an echoed "hg status", a text containing "diff -r " is
    // not a status block.
    return candidate && !is_hg_diff_block(output);
}

bool is_hg_heads_block(const HgOutput& output) {
    const DiagSpan span = block_span("is_hg_heads_block");
    return output.subcommand_is({"heads"}) || output.starts_with("changeset:");
}

// Without a command line this cannot be told from the heads test, as both accept a text that opens
// with "changeset:".
bool is_hg_parents_block(const HgOutput& output) {
    const DiagSpan span = block_span("is_hg_parents_block");
    return output.subcommand_is({"parents"}) || output.starts_with("changeset:");
}

// A text holding both "comparing with " and "searching for changes" passes this test and the
// outgoing one, so the one asked first decides.
bool is_hg_incoming_block(const HgOutput& output) {
    const DiagSpan span = block_span("is_hg_incoming_block");
    return output.subcommand_is({"incoming"}) || output.contains_any({"comparing with "});
}

bool is_hg_outgoing_block(const HgOutput& output) {
    const DiagSpan span = block_span("is_hg_outgoing_block");
    return output.subcommand_is({"outgoing"}) || output.contains_any({"searching for changes"});
}

// Judged by markers alone, like the rollback, backout, shelve, phase and tag tests: the subcommand
// "merge" without one of these texts does not pass.
bool is_hg_merge_like_block(const HgOutput& output) {
    const DiagSpan span = block_span("is_hg_merge_like_block");
    return output.contains_any({"merging with ", "auto-merging ", "merge completed"});
}

bool is_hg_rollback_like_block(const HgOutput& output) {
    const DiagSpan span = block_span("is_hg_rollback_like_block");
    return output.contains_any({"rollback completed", "rolling back to "});
}

bool is_hg_backout_like_block(const HgOutput& output) {
    const DiagSpan span = block_span("is_hg_backout_like_block");
    return output.contains_any({"backing out changeset ", "backed out changeset "});
}

bool is_hg_shelve_like_block(const HgOutput& output) {
    const DiagSpan span = block_span("is_hg_shelve_like_block");
    return output.contains_any({"shelved as "});
}

bool is_hg_phase_like_block(const HgOutput& output) {
    const DiagSpan span = block_span("is_hg_phase_like_block");
    // The leading blank is part of the marker, so "f(public)" does not count as a phase.
    return output.contains_any({" (public)", " (draft)"});
}

bool is_hg_bookmarks_like_block(const HgOutput& output) {
    const DiagSpan span = block_span("is_hg_bookmarks_like_block");
    for (const std::string_view raw : lines(output.text())) {
        const std::string_view line = trim(raw);
        if (line.empty() || eq_ignore_ascii_case(line, "hg bookmarks")) continue;
        // One such line settles it. The line is trimmed, so an indented " * main" matches as well;
        // the test depends on where a line starts, which the marker scan does not record.
        if (line.starts_with('*') || contains(line, " @ ")) return true;
    }
    return false;
}

bool is_hg_tag_like_block(const HgOutput& output) {
    const DiagSpan span = block_span("is_hg_tag_like_block");
    return output.contains_any({"tag '"});
}

// Goes by the subcommand only, so output without its echoed command line does not pass.
// "summarize" is accepted by the status test too.
bool is_hg_other_like_block(const HgOutput& output) {
    const DiagSpan span = block_span("is_hg_other_like_block");
    return output.subcommand_is(
        {"copy", "move", "purge", "paths", "verify", "config", "archive", "identify", "summarize", "transplant"});
}

// The overloads that take a text wrap it in a temporary for a single test, so a parsed subcommand
// is not carried over to the next call.
bool is_hg_log_block(std::string_view text) { return is_hg_log_block(HgOutput(text)); }
bool is_hg_diff_block(std::string_view text) { return is_hg_diff_block(HgOutput(text)); }
bool is_hg_status_block(std::string_view text) { return is_hg_status_block(HgOutput(text)); }
bool is_hg_heads_block(std::string_view text) { return is_hg_heads_block(HgOutput(text)); }
bool is_hg_parents_block(std::string_view text) { return is_hg_parents_block(HgOutput(text)); }
bool is_hg_incoming_block(std::string_view text) { return is_hg_incoming_block(HgOutput(text)); }
bool is_hg_outgoing_block(std::string_view text) { return is_hg_outgoing_block(HgOutput(text)); }
bool is_hg_merge_like_block(std::string_view text) { return is_hg_merge_like_block(HgOutput(text)); }
bool is_hg_rollback_like_block(std::string_view text) { return is_hg_rollback_like_block(HgOutput(text)); }
bool is_hg_backout_like_block(std::string_view text) { return is_hg_backout_like_block(HgOutput(text)); }
bool is_hg_shelve_like_block(std::string_view text) { return is_hg_shelve_like_block(HgOutput(text)); }
bool is_hg_phase_like_block(std::string_view text) { return is_hg_phase_like_block(HgOutput(text)); }
bool is_hg_bookmarks_like_block(std::string_view text) { return is_hg_bookmarks_like_block(HgOutput(text)); }
bool is_hg_tag_like_block(std::string_view text) { return is_hg_tag_like_block(HgOutput(text)); }
bool is_hg_other_like_block(std::string_view text) { return is_hg_other_like_block(HgOutput(text)); }

std::string_view vcs_hg_plugin::first_non_empty_line(std::string_view text) noexcept {
    const DiagSpan span{kHgMethodsTarget, "first_non_empty_line", DiagLevel::Trace};
    for (const std::string_view line : lines(text)) {
        // The line is returned untrimmed, as a view into the text; process_parser compares and
        // inserts it in that form. A text of blank lines gives an empty view.
        if (!is_blank(line)) return line;
    }
    return {};
}

std::string vcs_hg_plugin::process_parser(const VcsCommandParser& parser, std::string_view text) {
    const DiagSpan span{kHgMethodsTarget, "process_parser", DiagLevel::Trace};
    std::optional<std::string> body = run_vcs_parser_frame(parser, text, VcsRendering::Mercurial);
    // Without a parsed result the caller gets the input back unchanged, so no output is lost.
    if (!body) return std::string(text);
    const std::string_view header = first_non_empty_line(text);
    // A body that already begins with the header line is left alone, which keeps that line from
    // appearing twice.
    if (!header.empty() && !body->starts_with(header)) {
        // "{header}\n{body}" in the room the rendering reserved, for most texts: one move of the body.
        body->insert(0, header.size() + 1, '\n');
        // Overwrites all but the last of the inserted line breaks. For "hg log", 6 characters, 7
        // breaks went in; 6 are replaced and the seventh separates header and body.
        body->replace(0, header.size(), header);
    }
    // The string sits inside the optional, so returning it without the move would copy it.
    return std::move(*body);
}

}  // namespace brevora
