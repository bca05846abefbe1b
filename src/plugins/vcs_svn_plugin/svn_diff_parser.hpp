#pragma once
// The parser object of "svn diff": every "Index: " header as one "DIFF:{path}" line, the
// "=====" ruling and the file headers after an "Index: " line dropped, hunk headers and hunk
// content kept as they stand, and diffstat lines shortened.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "plugins/vcs_line_grammar/vcs_line.hpp"

namespace brevora {

// Lines are read with their trailing "\r" removed (raw) and trimmed (t); blank lines are
// skipped. Inside a hunk (from a line whose t begins with "@@" to the first non-blank line whose
// raw form begins with none of blank, "+", "-", "\"), a raw line beginning with blank, "+" or
// "-" is hunk content (RawLine, kept whole) before any other rule. Otherwise, the first rule
// that applies: a t of "-" and "=" only longer than two bytes is dropped; "Index: {path}" gives
// Text "DIFF:{path}"; "--- " and "+++ " after it, up to the next "@@", are dropped; a status line
// gives Change; git-style metadata lines ("index ", "new file mode ", "--- " …) are Text, the
// file headers cut at their first tab; "@@" lines are Other; a raw line beginning with blank,
// "+" or "-" (but no "+++" or "---") is RawLine; diffstat lines are DiffStat; a path is Change
// without code; the rest Text.
class SvnDiffParser final : public VcsCommandParser {
public:
    std::optional<VcsLines> parse(std::string_view text) const override;
};

// Whether the line holds " | ", ends with "files changed" or "file changed", or holds
// "insertion(+)", "insertions(+)", "deletion(-)" or "deletions(-)".
bool is_diff_stat_line(std::string_view line) noexcept;

// A diffstat line shortened: "src/a.c | 12 +++---" gives "src/a.c:12"; "3 files changed,
// 10 insertions(+), 2 deletions(-)" gives "3 files changed +10 -2" (ASCII case ignored in the
// words); any other line its words joined by single blanks.
std::string compact_diff_stat_line(std::string_view line);

// The number in `line` just before the first occurrence of `marker` in `lower` (its
// ASCII-lower-cased copy, same length): the last word before it, read as an unsigned number.
std::optional<std::uint64_t> parse_diff_stat_count(std::string_view lower, std::string_view line,
                                                   std::string_view marker) noexcept;

}  // namespace brevora
