#pragma once
// Small readers that the Mercurial parser objects share: a field value after its name, an
// author reduced to a handle, the "files updated" summary, the failure test, and the line walk
// of the parsers that read trimmed lines. The path test, white-space collapsing, the parser
// result and the textual dates are the grammar's (vcs_line_helpers.hpp, vcs_date_helpers.hpp),
// called with kHgParserTarget.

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/utils/lines.hpp"
#include "core/utils/unicode.hpp"
#include "plugins/vcs_line_grammar/vcs_line.hpp"
#include "plugins/vcs_line_grammar/vcs_line_helpers.hpp"

namespace brevora {

// The diagnostic module paths of the Mercurial module.
inline constexpr std::string_view kHgParserTarget = "brevora::plugins::vcs_hg_plugin::parser";
inline constexpr std::string_view kHgMethodsTarget = "brevora::plugins::vcs_hg_plugin::methods";

// The value after `prefix` (which holds its colon, "branch:") without its leading white space;
// trailing white space stays. None when the line does not begin with the prefix (bytes
// compared exactly, so " user: x" and "User: x" give none).
std::optional<std::string_view> strip_hg_field_prefix(std::string_view line, std::string_view prefix);

// An hg user value as a handle: "Ann Lee <ann@x.org>" gives "@ann" (the text between the first
// "<" and the first ">", when that stands at least two bytes later, up to its first "@"); else
// a value with "@" gives "@" and its trimmed part before the first "@" ("ann@x.org": "@ann");
// else, or when that part is empty, the trimmed value.
std::string extract_hg_author(std::string_view value);

// The short form of hg's update summary: "1 files updated, 0 files merged, 0 files removed,
// 0 files unresolved" gives "1 updated, 0 merged, 0 removed, 0 unresolved". The line is cut at
// ","; each piece, trimmed and without trailing ".", is skipped when empty and must otherwise be
// a count (unsigned 64-bit, "007" is 7), "file" or "files", and one of "updated", "merged",
// "removed", "unresolved". None for one piece that is not, and for no piece at all.
std::optional<std::string> compact_hg_update_summary_line(std::string_view line);

// Whether a line reports a failure: its ASCII-lower-cased form holds "abort", "error",
// "fatal", "failed", "conflict" or "rejected". Summaries keep such lines.
bool is_hg_failure_line(std::string_view line) noexcept;

// The walk of the parsers that read trimmed lines: every line of `text` (line ends and the
// carriage returns before them removed) trimmed of white space, blank lines skipped, handed to
// `rule(line, lines)`, which appends what the line gives. The collected lines come back for a
// closing step; the parser ends with to_doc_if_any.
template <class Rule>
VcsLines collect_trimmed_hg_lines(std::string_view text, Rule&& rule) {
    VcsLines out;
    // Most lines give a record: room for them at once (a second, larger block would cost more
    // than the copy), but never more than one per 16 bytes of text, for texts of blank lines.
    out.reserve(std::min(line_count(text), text.size() / 16));
    for (const std::string_view raw : lines(text)) {
        const std::string_view line = trim(raw);
        if (!line.empty()) rule(line, out);
    }
    return out;
}

// The lines as a parser's result (to_doc_if_any under the module's span).
inline std::optional<VcsLines> hg_parse_result(VcsLines lines) {
    return to_doc_if_any(std::move(lines), kHgParserTarget);
}

// The grammar's path test under the module's span.
inline bool is_hg_path(std::string_view token) { return looks_like_vcs_path(token, kHgParserTarget); }

// The text after `prefix`, trimmed; none when the line does not begin with it.
inline std::optional<std::string_view> hg_rest_after(std::string_view line, std::string_view prefix) noexcept {
    if (!line.starts_with(prefix)) return std::nullopt;
    return trim(line.substr(prefix.size()));
}

}  // namespace brevora
