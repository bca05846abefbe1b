#pragma once
// The parser object of "svn list" (plain or -v): verbose entries with their size shortened,
// paths and directories as Change lines, anything else as Text.

#include <optional>
#include <string_view>

#include "plugins/vcs_line_grammar/vcs_line.hpp"

namespace brevora {

// Per trimmed line: an echoed "svn list …" is dropped. An entry keeps its words joined by single
// blanks with the size word through compact_svn_size: the dash or date form ("- …",
// "2024-01-15 …", the size being the third word of four, or of five or more the fourth when the
// second is hh:mm, else the third) or the verbose form ("16 alice 4096 Jan 15 10:30 src/a.c":
// revision digits, a number, a three-byte month, a two-byte day and hh:mm). Otherwise a line
// ending with "/" or that is a path is kept whole, else its last word when that is one, as a
// Change; the rest as Text.
class SvnListParser final : public VcsCommandParser {
public:
    std::optional<VcsLines> parse(std::string_view text) const override;
};

// Two ":"-separated parts of two ASCII digits each ("12:05", "99:99").
bool looks_like_hh_mm(std::string_view word) noexcept;

}  // namespace brevora
