/*
 * Turns hg patch or diffstat text into typed lines in one pass from top to bottom. Each non-blank
 * line is tried against the open hunk, then the file headers, then the shared patch rules, then
 * the path test, and the first that accepts it decides. Whether a hunk is open is the one state
 * carried from line to line. The patch rules are a free function whose result tells whether the
 * line was consumed, so the caller can go on with its own fallback.
 */
#include "plugins/vcs_hg_plugin/hg_diff_parser.hpp"

#include <array>
#include <string>

#include "core/utils/diagnostics.hpp"
#include "core/utils/lines.hpp"
#include "core/utils/text_utils.hpp"
#include "core/utils/unicode.hpp"
#include "plugins/vcs_hg_plugin/hg_parser_helpers.hpp"

namespace brevora {

namespace {

// The blank that ends each entry makes the word complete: "index 1a2b" matches, "indexes" does
// not.
constexpr std::array<std::string_view, 9> kExtendedHeaders = {
    "index ",           "new file mode ", "deleted file mode ", "old mode ", "new mode ",
    "similarity index ", "rename from ",   "rename to ",         "Binary files "};

constexpr bool is_content_start(char c) noexcept { return c == ' ' || c == '+' || c == '-'; }

// "DIFF://{file} ({revisions})" of a "diff -r" line; none when its last word is no path.
std::optional<std::string> diff_r_header(std::string_view line) {
    std::string_view file;
    std::string revisions;
    bool after_r = false;
    for (const std::string_view word : whitespace_words(line)) {
        if (after_r) {
            if (!revisions.empty()) revisions += ' ';
            revisions += word;
        }
        // Set after the test above, so the flag speaks of the previous word: in "-r 1a2b" the "-r"
        // is not collected and "1a2b" is.
        after_r = word == "-r";
        file = word;
    }
    if (!is_hg_path(file)) return std::nullopt;
    std::string out = "DIFF://" + std::string(file);
    if (!revisions.empty()) out += " (" + revisions + ")";
    return out;
}

// The first word after "diff --git " without its "a/".
std::string_view git_header_file(std::string_view line) {
    // 11 is the length of "diff --git ". The caller must have matched that prefix, since substr
    // throws on a shorter line.
    std::string_view word;
    for (const std::string_view first : whitespace_words(line.substr(11))) {
        word = first;
        break;
    }
    if (word.size() > 1 && word.starts_with("a/")) word.remove_prefix(2);
    return word;
}

}  // namespace

// A false result leaves `lines` untouched, so the caller may push a line of its own without a
// duplicate.
bool parse_generic_patch_or_stat_line(std::string_view raw, std::string_view trimmed, VcsLines& lines) {
    const DiagSpan span{kHgParserTarget, "parse_generic_patch_or_stat_line", DiagLevel::Trace};
    if (starts_with_any(trimmed, kExtendedHeaders)) {
        lines.push_back(VcsLine::other(std::string(trimmed)));
    } else if (trimmed.starts_with("--- ") || trimmed.starts_with("+++ ") || trimmed.starts_with("*** ")) {
        // Without a tab, find gives npos and the whole line stays.
        lines.push_back(VcsLine::other(std::string(trimmed.substr(0, trimmed.find('\t')))));
    } else if (trimmed.starts_with("@@")) {
        lines.push_back(VcsLine::text_line(std::string(trimmed)));
    } else if (!raw.empty() && is_content_start(raw.front()) && !trimmed.starts_with("+++") &&
               !trimmed.starts_with("---")) {
        lines.push_back(VcsLine::raw_line(std::string(raw)));
    } else if (contains(trimmed, " | ") && (contains(trimmed, '+') || contains(trimmed, '-'))) {
        lines.push_back(VcsLine::diff_stat(std::string(trimmed)));
    } else {
        return false;
    }
    return true;
}

std::optional<VcsLines> HgDiffParser::parse(std::string_view text) const {
    VcsLines out;
    // Only a capacity hint: 800 lines in 1600 bytes reserve 100 entries, and the vector grows if
    // more are needed.
    out.reserve(std::min(line_count(text), text.size() / 16));
    bool in_hunk = false;
    for (const std::string_view raw : lines_trim_cr(text)) {
        const std::string_view line = trim(raw);
        if (line.empty()) continue;
        // Asked before the header rules, because a removed line "-- x" appears in the patch as
        // "--- x" and would otherwise be read as a file line.
        if (in_hunk) {
            if (is_content_start(raw.front())) {
                out.push_back(VcsLine::raw_line(std::string(raw)));
                continue;
            }
            in_hunk = raw.front() == '\\';
        }
        if (line.starts_with("@@")) in_hunk = true;
        if (line.starts_with("diff -r ")) {
            if (std::optional<std::string> header = diff_r_header(line)) out.push_back(VcsLine::other(std::move(*header)));
            continue;
        }
        if (line.starts_with("diff --git ")) {
            // A first word that is no path does not drop the line; it falls through to the rules
            // below.
            if (const std::string_view file = git_header_file(line); is_hg_path(file)) {
                out.push_back(VcsLine::other("DIFF://" + std::string(file)));
                continue;
            }
        }
        if (parse_generic_patch_or_stat_line(raw, line, out)) continue;
        if (is_hg_path(line)) {
            out.push_back(VcsLine::change(std::nullopt, std::string(line)));
        } else {
            out.push_back(VcsLine::other(std::string(line)));
        }
    }
    return hg_parse_result(std::move(out));
}

}  // namespace brevora
