/*
 * Turns the output of seven svn commands into VcsLine records. Each parse hands its text to
 * parse_svn_output_lines with a lambda that tries rules in a fixed order; the bool push helpers
 * append one record and return true, or leave the list alone and return false, so chaining them
 * with || lets the first match win. Text that matches no rule is kept. No state passes from line
 * to line; switch and relocate read the command's target beforehand and only compare with it.
 */
#include "plugins/vcs_svn_plugin/svn_status_parsers.hpp"

#include <array>
#include <string>

#include <fmt/format.h>

#include "core/utils/diagnostics.hpp"
#include "core/utils/text_utils.hpp"
#include "core/utils/unicode.hpp"
#include "plugins/vcs_line_grammar/vcs_line_helpers.hpp"
#include "plugins/vcs_svn_plugin/svn_parser_helpers.hpp"

namespace brevora {

namespace {

// Appends the status line's code and path; false when the line is none.
bool push_status_line(std::string_view line, VcsLines& out) {
    const std::optional<SvnStatusLine> status = parse_svn_status_line(line);
    if (!status) return false;
    out.push_back(VcsLine::change(status->code, std::string(status->path)));
    return true;
}

// Appends "M {path}" for an "Updating '{path}':" line; false when the line is none.
bool push_update_path(std::string_view line, VcsLines& out) {
    std::optional<std::string> path = parse_svn_update_path(line);
    if (!path) return false;
    out.push_back(VcsLine::change(U'M', std::move(*path)));
    return true;
}

// Appends the revision of the line after `prefix` as Text; false when the line is none.
bool push_revision(std::string_view line, std::string_view prefix, VcsLines& out) {
    std::optional<std::string> revision = parse_svn_revision_line(line, prefix);
    if (!revision) return false;
    out.push_back(VcsLine::text_line(std::move(*revision)));
    return true;
}

void push_collapsed(std::string_view line, VcsLines& out) {
    out.push_back(VcsLine::text_line(collapse_inline_whitespace(line)));
}

// Progress and summary lines that "svn status" output carries from other commands.
bool is_svn_status_noise(std::string_view line) noexcept {
    // The three lists differ in how they match: these anywhere in the line, the next only at its
    // start, the last only as the whole line. "Checked out revision 7." is caught here despite its
    // capital, as ASCII case is ignored.
    constexpr std::array<std::string_view, 3> kInside = {"svn status:", "checked out revision",
                                                         "transmitting file data"};
    constexpr std::array<std::string_view, 4> kStarts = {"updating '.':", "merged", "switched to ", "relocated "};
    constexpr std::array<std::string_view, 3> kWhole = {"cleanup completed.", "export complete.", "cleaned up."};
    for (const std::string_view part : kInside) {
        if (contains_ignore_ascii_case(line, part)) return true;
    }
    for (const std::string_view prefix : kStarts) {
        if (starts_with_ignore_ascii_case(line, prefix)) return true;
    }
    for (const std::string_view whole : kWhole) {
        if (eq_ignore_ascii_case(line, whole)) return true;
    }
    return false;
}

// The marker of an update line's change letter ("C" shows as "!", "G" and "U" as "M").
std::optional<char32_t> update_letter_marker(char letter) noexcept {
    switch (to_ascii_lower(letter)) {
        case 'a': return U'A';
        case 'c': return U'!';
        case 'd': return U'D';
        case 'g':
        case 'u': return U'M';
        default: return std::nullopt;
    }
}

// "A    src/new.c" and the like: a change letter, white space, then a path-like rest without a
// double blank, a double quote, "(" or ":" ("Conflict discovered …" has no white space after
// its letter and stays whole).
bool push_update_letter(std::string_view line, VcsLines& out) {
    // line[0] needs a non-empty line; parse_svn_output_lines has already skipped the blank ones.
    const std::optional<char32_t> marker = update_letter_marker(line[0]);
    if (!marker || white_space_length_at(line, 1) == 0) return false;
    const std::string_view rest = trim_start(line.substr(1));
    // A dotted name without "/" is refused: "A    a.c" goes on to push_status_line, which reads it
    // as A with path a.c. A rest with neither, such as "src", is accepted.
    if (rest.empty() || (contains(rest, '.') && !contains(rest, '/'))) return false;
    // These marks point to a message rather than a bare path: "U    src/a.c (binary)" is refused
    // here and ends up as collapsed text.
    if (contains(rest, "  ") || rest.find_first_of("\"(:") != std::string_view::npos) return false;
    out.push_back(VcsLine::change(marker, std::string(rest)));
    return true;
}

// "Updated 3 files." as "3 files".
bool push_file_count(std::string_view line, VcsLines& out) {
    const DiagSpan span{kSvnParserTarget, "compact_svn_file_count_line", DiagLevel::Trace};
    if (!line.starts_with("Updated ")) return false;
    const std::string_view rest = trim(trim_end_any(trim(line.substr(8)), "."));
    std::array<std::string_view, 2> words;
    std::size_t count = 0;
    for (const std::string_view word : whitespace_words(rest)) {
        if (count == words.size()) return false;
        words[count++] = word;
    }
    // "Updated 3 files." leaves "3 files", two words with digits first; "Updated src files." fails
    // the digit test.
    if (count != 2 || words[0].find_first_not_of("0123456789") != std::string_view::npos) return false;
    if (words[1] != "file" && words[1] != "files") return false;
    out.push_back(VcsLine::text_line(fmt::format("{} {}", words[0], words[1])));
    return true;
}

// The user of "… locked by user 'alice'." as "lock(alice)", else "lock".
std::string parse_svn_lock_label(std::string_view line) {
    const DiagSpan span{kSvnParserTarget, "parse_svn_lock_label", DiagLevel::Trace};
    constexpr std::string_view kBy = " locked by user '";
    // The last occurrence is taken, so the same phrase inside a quoted path does not hide the
    // user.
    const std::size_t at = line.rfind(kBy);
    if (at != std::string_view::npos) {
        const std::string_view after = line.substr(at + kBy.size());
        // In "alice'." the last two bytes are cut, which leaves "alice"; a line that ends
        // otherwise, or has a blank name, gets the plain label.
        if (after.size() >= 2 && after.ends_with("'.")) {
            const std::string_view user = trim(after.substr(0, after.size() - 2));
            if (!user.empty()) return fmt::format("lock({})", user);
        }
    }
    return "lock";
}

}  // namespace

std::optional<VcsLines> SvnStatusParser::parse(std::string_view text) const {
    const DiagSpan span{kSvnParserTarget, "parse", DiagLevel::Trace};
    return parse_svn_output_lines(text, "svn status", [](std::string_view line, VcsLines& out) {
        // Codes are tried before noise, so a file whose name holds a noise phrase is still
        // reported, for instance "?  Transmitting file data.txt".
        if (push_status_line(line, out) || is_svn_status_noise(line)) return;
        // A colon marks messages: "svn: '/wc' is not a working copy" passes the path test through
        // its "/", yet has to stay text.
        if (vcs_svn_plugin::looks_like_vcs_path(line) && !contains(line, ':') && line.size() < 200) {
            out.push_back(VcsLine::change(std::nullopt, std::string(line)));
            return;
        }
        out.push_back(VcsLine::text_line(std::string(line)));
    });
}

std::optional<VcsLines> SvnUpdateParser::parse(std::string_view text) const {
    const DiagSpan span{kSvnParserTarget, "parse", DiagLevel::Trace};
    return parse_svn_output_lines(text, "svn update", [](std::string_view line, VcsLines& out) {
        // Without this line push_update_path would accept "." as a path, since the path test says
        // yes to a bare token that begins with ".", and report "M .".
        if (line == "Updating '.':" || line == "Updating \".\":") return;
        // The change letter goes before the status code: "C    src/a.c" becomes "!" here, while
        // push_status_line would give C.
        if (push_update_path(line, out) || push_update_letter(line, out) || push_status_line(line, out) ||
            push_revision(line, "Updated to revision ", out) || push_revision(line, "At revision ", out) ||
            push_file_count(line, out)) {
            return;
        }
        push_collapsed(line, out);
    });
}

std::optional<VcsLines> SvnSwitchParser::parse(std::string_view text) const {
    const DiagSpan span{kSvnParserTarget, "parse", DiagLevel::Trace};
    // Read from the whole text before the walk, because the rule below drops the echoed command.
    // It is the last word, so for "svn switch ^/branches/b1 wc" it is "wc", the url does not match
    // and is printed in full.
    const std::optional<std::string> target = extract_svn_cmd_target(text, "svn switch");
    return parse_svn_output_lines(text, "svn switch", [&target](std::string_view line, VcsLines& out) {
        // The walk skips only the bare command; one with arguments has to be dropped here.
        if (starts_with_ignore_ascii_case(line, "svn switch ")) return;
        if (push_update_path(line, out) || push_status_line(line, out) ||
            push_revision(line, "Updated to revision ", out)) {
            return;
        }
        constexpr std::string_view kSwitched = "Switched to new URL: ";
        if (line.starts_with(kSwitched)) {
            const std::string_view url = trim(line.substr(kSwitched.size()));
            out.push_back(VcsLine::text_line(target && *target == url ? std::string("switched")
                                                                      : fmt::format("switch-url: {}", url)));
            return;
        }
        push_collapsed(line, out);
    });
}

std::optional<VcsLines> SvnRelocateParser::parse(std::string_view text) const {
    const DiagSpan span{kSvnParserTarget, "parse", DiagLevel::Trace};
    const std::optional<std::string> target = extract_svn_cmd_target(text, "svn relocate");
    return parse_svn_output_lines(text, "svn relocate", [&target](std::string_view line, VcsLines& out) {
        if (starts_with_ignore_ascii_case(line, "svn relocate ")) return;
        constexpr std::string_view kRelocated = "Relocated '";
        constexpr std::string_view kToNewUrl = "' to new URL ";
        if (line.starts_with(kRelocated)) {
            const std::string_view rest = line.substr(kRelocated.size());
            const std::size_t cut = rest.find(kToNewUrl);
            // Without the separator the line is not lost: it falls through to the collapsed text.
            if (cut != std::string_view::npos) {
                const std::string_view old_url = trim(rest.substr(0, cut));
                const std::string_view new_url = trim(rest.substr(cut + kToNewUrl.size()));
                // With target "^/new", "Relocated '^/old' to new URL ^/new" gives "relocated:
                // ^/old"; the new url, already in the command, is left out.
                out.push_back(VcsLine::text_line(target && *target == new_url
                                                     ? fmt::format("relocated: {}", old_url)
                                                     : fmt::format("relocate: {} -> {}", old_url, new_url)));
                return;
            }
        }
        push_collapsed(line, out);
    });
}

std::optional<VcsLines> SvnLockParser::parse(std::string_view text) const {
    const DiagSpan span{kSvnParserTarget, "parse", DiagLevel::Trace};
    return parse_svn_output_lines(text, "svn lock", [](std::string_view line, VcsLines& out) {
        if (is_svn_client_message(line)) {
            push_collapsed(line, out);  // "svn: warning: W160035: Path '/a.c' is already locked …" locked nothing
        } else if (std::optional<std::string> path = parse_svn_first_quoted_path(line)) {
            out.push_back(VcsLine::status(parse_svn_lock_label(line), std::move(*path)));
        } else {
            push_collapsed(line, out);
        }
    });
}

std::optional<VcsLines> SvnUnlockParser::parse(std::string_view text) const {
    const DiagSpan span{kSvnParserTarget, "parse", DiagLevel::Trace};
    return parse_svn_output_lines(text, "svn unlock", [](std::string_view line, VcsLines& out) {
        std::optional<std::string> path;
        // For client messages path stays empty, so they share the fallback below with lines whose
        // quoted path is refused.
        if (!is_svn_client_message(line)) path = parse_svn_first_quoted_path(line);
        if (path) {
            out.push_back(VcsLine::status("unlock", std::move(*path)));
        } else {
            push_collapsed(line, out);
        }
    });
}

std::optional<VcsLines> SvnRevertParser::parse(std::string_view text) const {
    const DiagSpan span{kSvnParserTarget, "parse", DiagLevel::Trace};
    return parse_svn_output_lines(text, "svn revert", [](std::string_view line, VcsLines& out) {
        // The prefix is matched with its case, and quotes are stripped before the path test;
        // "Reverted 'README'" fails that test, has no "/" and ends as text.
        if (std::optional<std::string> path = parse_svn_path_after_prefix(line, "Reverted ")) {
            out.push_back(VcsLine::change(U'R', std::move(*path)));
        } else if (vcs_svn_plugin::looks_like_vcs_path(line)) {
            out.push_back(VcsLine::change(std::nullopt, std::string(line)));
        } else {
            push_collapsed(line, out);
        }
    });
}

}  // namespace brevora

