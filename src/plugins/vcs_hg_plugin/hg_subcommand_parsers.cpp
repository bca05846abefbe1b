/*
 * Reads the output of hg's state-changing commands line by line through collect_trimmed_hg_lines.
 * Each parser hands it a rule that tests the line against the command's known phrases in order and
 * appends at most one VcsLine. Lines that fit no phrase fall to the path test, where the command
 * has one, and then to Other. Where a line's meaning depends on earlier ones, a local flag
 * captured by reference carries it, so a parser object holds no state between calls.
 * hg_parse_result closes each parse.
 */
#include "plugins/vcs_hg_plugin/hg_subcommand_parsers.hpp"

#include <array>
#include <string>

#include "core/utils/diagnostics.hpp"
#include "core/utils/text_pieces.hpp"
#include "core/utils/text_utils.hpp"
#include "core/utils/unicode.hpp"
#include "plugins/vcs_hg_plugin/hg_parser_helpers.hpp"

namespace brevora {

namespace {

VcsLine other_line(std::string_view line) { return VcsLine::other(std::string(line)); }

VcsLine prefixed(std::string_view prefix, std::string_view value) {
    std::string text(prefix);
    text += value;
    return VcsLine::other(std::move(text));
}

// The echoed command with or without arguments: equal to `command`, or beginning with it and a
// blank (ASCII case ignored).
bool is_echoed_command(std::string_view line, std::string_view command) noexcept {
    // The size test must precede the index: a line equal to the command has no byte there. Asking
    // for the blank keeps "hg strip" from passing as "hg st".
    return starts_with_ignore_ascii_case(line, command) &&
           (line.size() == command.size() || line[command.size()] == ' ');
}

// Pushes the compact update summary of the line; false when it is none.
bool push_update_summary(std::string_view line, VcsLines& out) {
    std::optional<std::string> summary = compact_hg_update_summary_line(line);
    if (!summary) return false;
    out.push_back(VcsLine::other(std::move(*summary)));
    return true;
}

}  // namespace

std::optional<std::pair<char, std::string_view>> parse_simple_status_path(std::string_view line) {
    const DiagSpan span{kHgParserTarget, "parse_simple_status_path", DiagLevel::Trace};
    // A leading blank column goes here, so " M a.c" is read as "M a.c" with the code 'M'.
    line = trim(line);
    // Four bytes make the reads of line[1] and line[2] and the substr(3) below valid. An ASCII
    // first byte lets the caller widen the code to char32_t unchanged.
    if (line.size() < 4 || static_cast<unsigned char>(line[0]) >= 0x80) return std::nullopt;
    // The two-column form is tried first: "MM a.c" has its blank third and its path from the
    // fourth byte, and the second code letter is dropped. If that path fails the test, the
    // one-column form still gets its turn.
    if (line[2] == ' ') {
        if (const std::string_view path = trim(line.substr(3)); is_hg_path(path)) return std::pair(line[0], path);
    }
    if (line[1] == ' ') {
        if (const std::string_view path = trim(line.substr(2)); is_hg_path(path)) return std::pair(line[0], path);
    }
    return std::nullopt;
}

std::optional<VcsLines> HgStatusParser::parse(std::string_view text) const {
    return hg_parse_result(collect_trimmed_hg_lines(text, [](std::string_view line, VcsLines& out) {
        if (starts_with_ignore_ascii_case(line, "hg status") || is_echoed_command(line, "hg st")) return;
        // Tried before the bare path, so a line that fits both keeps its code.
        if (const auto status = parse_simple_status_path(line)) {
            out.push_back(VcsLine::change(static_cast<char32_t>(status->first), std::string(status->second)));
        } else if (is_hg_path(line)) {
            out.push_back(VcsLine::change(std::nullopt, std::string(line)));
        } else {
            out.push_back(other_line(line));
        }
    }));
}

std::optional<VcsLines> HgCommitParser::parse(std::string_view text) const {
    // Set between "committing files:" and "committed changeset"; it lives outside the rule because
    // the rule runs once per line.
    bool in_file_list = false;
    return hg_parse_result(collect_trimmed_hg_lines(text, [&in_file_list](std::string_view line, VcsLines& out) {
        // Only the bare command is dropped here; "hg commit -m fix" goes on to the tests below.
        if (eq_ignore_ascii_case(line, "hg commit")) return;
        if (eq_ignore_ascii_case(line, "committing files:")) {
            in_file_list = true;
        } else if (const auto changeset = hg_rest_after(line, "committed changeset ")) {
            if (!changeset->empty()) out.push_back(VcsLine::commit(std::string(*changeset)));
            in_file_list = false;
        } else if (is_hg_path(line) && (in_file_list || (!contains(line, ':') && line.size() < 200))) {
            out.push_back(VcsLine::change(std::nullopt, std::string(line)));
        } else {
            out.push_back(other_line(line));
        }
    }));
}

std::optional<VcsLines> HgMergeParser::parse(std::string_view text) const {
    return hg_parse_result(collect_trimmed_hg_lines(text, [](std::string_view line, VcsLines& out) {
        if (eq_ignore_ascii_case(line, "hg merge")) return;
        // The shortest phrase below, "merging with ", is 13 bytes long, so this only spares short
        // lines the comparisons and loses no match. A longer phrase added here is fine, a shorter
        // one would need a lower limit.
        if (line.size() > 12) {
            if (const auto with = hg_rest_after(line, "merging with ")) {
                // If only dots follow, as in "merging with ...", no target is left and the line
                // goes on to the summary and path tests instead of vanishing.
                if (const std::string_view target = trim_end_repeats(*with, "."); !target.empty()) {
                    out.push_back(prefixed("merge ", target));
                    return;
                }
            } else if (const auto file = hg_rest_after(line, "Auto-merging "); file && !file->empty()) {
                out.push_back(prefixed("Auto-merging ", *file));
                return;
            } else if (eq_ignore_ascii_case(line, "merge completed")) {
                return;
            }
        }
        if (push_update_summary(line, out)) return;
        if (is_hg_path(line)) {
            out.push_back(VcsLine::change(std::nullopt, std::string(line)));
        } else {
            out.push_back(other_line(line));
        }
    }));
}

std::optional<VcsLines> HgPullParser::parse(std::string_view text) const {
    // Both flags are read after the walk, because "no changes" may be reported only once it is
    // known that no line added changesets.
    bool no_changes_seen = false;
    bool changesets_added = false;
    VcsLines out = collect_trimmed_hg_lines(text, [&](std::string_view line, VcsLines& lines) {
        if (is_echoed_command(line, "hg pull")) return;
        if (const auto source = hg_rest_after(line, "pulling from ")) {
            if (!source->empty()) lines.push_back(prefixed("pull: ", *source));
            return;
        }
        if (eq_ignore_ascii_case(line, "no changes found")) {
            no_changes_seen = true;
            return;
        }
        if (eq_ignore_ascii_case(line, "searching for changes")) return;
        // Only sets the flag; the line itself, such as "added 2 changesets with 3 changes", goes
        // on and is kept as Other.
        if (starts_with_ignore_ascii_case(line, "added ") && contains_ignore_ascii_case(line, "changeset")) {
            changesets_added = true;
        }
        if (const auto revision = hg_rest_after(line, "updated to "); revision && !revision->empty()) {
            lines.push_back(prefixed("updated: ", *revision));
        } else {
            lines.push_back(other_line(line));
        }
    });
    // Stands last wherever hg printed it: "pulling from x" and "no changes found" give "pull: x",
    // "no changes".
    if (no_changes_seen && !changesets_added) out.push_back(VcsLine::other("no changes"));
    return hg_parse_result(std::move(out));
}

std::optional<VcsLines> HgCloneParser::parse(std::string_view text) const {
    // Static, so the rule below can use it without a capture. Whole lines are compared, so "added
    // 3 changesets" is not taken for progress and stays.
    static constexpr std::array<std::string_view, 5> kProgress = {
        "adding manifests", "adding changesets", "adding file changes", "searching for changes",
        "requesting all changes"};
    return hg_parse_result(collect_trimmed_hg_lines(text, [](std::string_view line, VcsLines& out) {
        if (is_echoed_command(line, "hg clone")) return;
        if (const auto destination = hg_rest_after(line, "destination directory:")) {
            if (!destination->empty()) out.push_back(prefixed("dest: ", *destination));
            return;
        }
        if (std::any_of(kProgress.begin(), kProgress.end(),
                        [line](std::string_view progress) { return eq_ignore_ascii_case(line, progress); }) ||
            starts_with_ignore_ascii_case(line, "cloning from ")) {
            return;
        }
        if (const auto branch = hg_rest_after(line, "updating to branch "); branch && !branch->empty()) {
            out.push_back(prefixed("branch: ", *branch));
        } else if (!push_update_summary(line, out)) {
            out.push_back(other_line(line));
        }
    }));
}

std::optional<VcsLines> HgBackoutParser::parse(std::string_view text) const {
    bool in_changeset = false;
    return hg_parse_result(collect_trimmed_hg_lines(text, [&in_changeset](std::string_view line, VcsLines& out) {
        if (eq_ignore_ascii_case(line, "hg backout")) return;
        // A trimmed "changeset:" without a value ends at its colon and so cannot match the
        // "changeset: " test below; it still opens the block for a following summary.
        if (eq_ignore_ascii_case(line, "changeset:")) {
            in_changeset = true;
        } else if (const auto target = hg_rest_after(line, "backing out changeset ")) {
            out.push_back(prefixed("backout target: ", *target));
        } else if (line.starts_with("changeset: ")) {
            in_changeset = true;
            // "changeset:" is 10 bytes; the blank after it is left to trim.
            if (const std::string_view changeset = trim(line.substr(10)); !changeset.empty()) {
                out.push_back(VcsLine::commit(std::string(changeset)));
            }
        } else if (const auto summary = hg_rest_after(line, "summary: "); summary && in_changeset) {
            out.push_back(VcsLine::message(std::string(*summary)));
            in_changeset = false;
        } else if (line.starts_with("backed out changeset ") || eq_ignore_ascii_case(line, "changeset backed out")) {
            out.push_back(VcsLine::other("backed out"));
        } else {
            out.push_back(other_line(line));
        }
    }));
}

}  // namespace brevora
