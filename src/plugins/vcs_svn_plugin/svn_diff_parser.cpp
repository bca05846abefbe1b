/*
 * Turns diff output into typed lines and shortens diffstat lines. parse leaves the walk over the
 * text and the tracking of hunks to parse_vcs_diff_lines, and passes it a callback that sorts the
 * remaining lines through an ordered chain of rules, where the first match wins. The one state
 * carried between those calls is whether an "Index: " header is still open. Diffstat lines found
 * by the chain go through compact_diff_stat_line, which reads its counts with
 * parse_diff_stat_count.
 */
#include "plugins/vcs_svn_plugin/svn_diff_parser.hpp"

#include <algorithm>
#include <array>

#include <fmt/format.h>

#include "core/utils/diagnostics.hpp"
#include "core/utils/lines.hpp"
#include "core/utils/numbers.hpp"
#include "core/utils/text_utils.hpp"
#include "core/utils/unicode.hpp"
#include "plugins/vcs_line_grammar/vcs_diff_lines.hpp"
#include "plugins/vcs_line_grammar/vcs_line_helpers.hpp"
#include "plugins/vcs_svn_plugin/svn_parser_helpers.hpp"

namespace brevora {

namespace {

bool is_hunk_content(std::string_view raw) noexcept {
    return !raw.empty() && (raw[0] == ' ' || raw[0] == '+' || raw[0] == '-');
}

// An empty line also passes, because nothing in it lies outside the set; push_diff_line therefore
// checks the length as well.
bool is_ruling(std::string_view t) noexcept { return t.find_first_not_of("-=") == std::string_view::npos; }

// Metadata lines kept as Text; the file headers lose what follows their first tab.
std::optional<std::string_view> diff_metadata(std::string_view t) noexcept {
    constexpr std::array<std::string_view, 9> kWhole = {
        "index ",      "new file mode ", "deleted file mode ", "old mode ",     "new mode ",
        "similarity index ", "rename from ", "rename to ",      "Binary files ",
    };
    for (const std::string_view prefix : kWhole) {
        if (t.starts_with(prefix)) return t;
    }
    for (const std::string_view prefix : {"--- ", "+++ ", "*** "}) {
        // Without a tab, find gives npos and substr keeps the whole line. "--- a.c", a tab and
        // "(revision 5)" becomes "--- a.c".
        if (t.starts_with(prefix)) return t.substr(0, t.find('\t'));
    }
    return std::nullopt;
}

// The rules for a line outside hunk content; `in_header` is set by "Index: " and cleared by "@@".
void push_diff_line(std::string_view raw, std::string_view t, bool& in_header, VcsLines& out) {
    const bool ruling = is_ruling(t);
    // Two bytes or fewer are not taken as a ruling, so "-" or "--" goes on to the rules below
    // instead of being dropped.
    if (ruling && t.size() > 2) return;
    if (!ruling) {
        if (t.starts_with("Index: ")) {
            out.push_back(VcsLine::text_line(fmt::format("DIFF:{}", trim(t.substr(7)))));
            in_header = true;
            return;
        }
        // The "DIFF:" line already names the file, so its two header lines would only repeat the
        // path. Outside an open header the same lines reach diff_metadata and are kept.
        if (in_header && (t.starts_with("--- ") || t.starts_with("+++ "))) return;
    }
    if (const std::optional<SvnStatusLine> status = parse_svn_status_line(t)) {
        out.push_back(VcsLine::change(status->code, std::string(status->path)));
        return;
    }
    const bool hunk_header = t.starts_with("@@");
    // This must come before the metadata test below, so that the header is closed whatever rule
    // takes the line.
    if (hunk_header) in_header = false;
    if (const std::optional<std::string_view> metadata = diff_metadata(t)) {
        out.push_back(VcsLine::text_line(std::string(*metadata)));
    } else if (hunk_header) {
        out.push_back(VcsLine::other(std::string(t)));
    } else if (is_hunk_content(raw) && !(t.size() >= 3 && (t.starts_with("+++") || t.starts_with("---")))) {
        out.push_back(VcsLine::raw_line(std::string(raw)));
    } else if (is_diff_stat_line(t)) {
        out.push_back(VcsLine::diff_stat(compact_diff_stat_line(t)));
    } else if (vcs_svn_plugin::looks_like_vcs_path(t)) {
        out.push_back(VcsLine::change(std::nullopt, std::string(t)));
    } else {
        out.push_back(VcsLine::text_line(std::string(t)));
    }
}

std::optional<std::uint64_t> diff_stat_count(std::string_view lower, std::string_view line,
                                             std::string_view singular, std::string_view plural) noexcept {
    // The two forms do not contain each other, as "(" follows directly in " insertion(+)" but "s"
    // stands there in " insertions(+)". Both must be tried, since a summary prints one or the
    // other depending on the count.
    if (const std::optional<std::uint64_t> count = parse_diff_stat_count(lower, line, singular)) return count;
    return parse_diff_stat_count(lower, line, plural);
}

}  // namespace

std::optional<VcsLines> SvnDiffParser::parse(std::string_view text) const {
    const DiagSpan span{kSvnParserTarget, "parse", DiagLevel::Trace};
    // The flag lives in this call and the callback changes it by reference, so the parser object
    // itself holds no state and each text starts without an open header.
    bool in_header = false;
    return parse_vcs_diff_lines(text, VcsLineKind::RawLine, {}, [&](std::string_view raw, std::string_view t, VcsLines& out) {
        push_diff_line(raw, t, in_header, out);
    });
}

bool is_diff_stat_line(std::string_view line) noexcept {
    return contains(line, " | ") || line.ends_with("files changed") || line.ends_with("file changed") ||
           contains(line, "insertion(+)") || contains(line, "insertions(+)") || contains(line, "deletion(-)") ||
           contains(line, "deletions(-)");
}

std::string compact_diff_stat_line(std::string_view line) {
    const DiagSpan span{kSvnParserTarget, "compact_diff_stat_line", DiagLevel::Trace};
    std::string collapsed = collapse_inline_whitespace(line);
    const std::string_view c = collapsed;
    if (const std::size_t bar = c.find('|'); bar != std::string_view::npos) {
        const std::string_view left = trim(c.substr(0, bar));
        const std::string_view right = trim(c.substr(bar + 1));
        if (!left.empty() && !right.empty()) {
            const std::string_view count = *whitespace_words(right).begin();
            // Only a numeric first word counts as a line count. "logo.png | Bin 0 -> 12 bytes" has
            // "Bin" there, so it falls through and comes back with its blanks collapsed.
            if (std::all_of(count.begin(), count.end(), is_ascii_digit)) {
                return fmt::format("{}:{}", left, count);
            }
        }
    }
    const std::string lower = to_ascii_lower(c);
    if (!contains(lower, "file changed") && !contains(lower, "files changed")) return collapsed;
    const std::optional<std::uint64_t> files = parse_u64(*whitespace_words(c).begin());
    if (!files) return collapsed;
    // A missing part counts as zero: "1 file changed, 1 deletion(-)" gives "1 file changed +0 -1".
    const std::uint64_t insertions = diff_stat_count(lower, c, " insertion(+)", " insertions(+)").value_or(0);
    const std::uint64_t deletions = diff_stat_count(lower, c, " deletion(-)", " deletions(-)").value_or(0);
    return fmt::format("{} {} changed +{} -{}", *files, *files == 1 ? "file" : "files", insertions, deletions);
}

std::optional<std::uint64_t> parse_diff_stat_count(std::string_view lower, std::string_view line,
                                                   std::string_view marker) noexcept {
    // The offset is found in the lower-cased copy but applied to `line`, which holds only while
    // both have the same length.
    const std::size_t at = lower.find(marker);
    if (at == std::string_view::npos) return std::nullopt;
    std::string_view last;
    // The loop runs to the end and leaves the nearest word before the marker. For "3 files
    // changed, 10 insertions(+)" the cut part is "3 files changed, 10", so the result is 10 and
    // not 3.
    for (const std::string_view word : whitespace_words(line.substr(0, at))) last = word;
    if (last.empty()) return std::nullopt;
    return parse_u64(last);
}

}  // namespace brevora
