#pragma once
// The parser object of "svn log" (with or without -v): one line per revision,
// "r{rev} | {author} | {date} | CM:{message}", followed by its changed paths.

#include <optional>
#include <string>
#include <string_view>

#include "plugins/vcs_line_grammar/vcs_line.hpp"

namespace brevora {

// Trimmed lines, blank ones skipped. A line of "-" only (four or more) separates revisions; a
// longer "----…" line with other text is kept as Text. "Changed paths:" (ASCII case ignored)
// opens the path list, whose lines "M /trunk/a.c" become Change lines; other lines there are
// message lines once a revision is open ("(from …)" lines dropped). A line beginning with "r"
// and a digit whose first three "|"-separated pieces are non-empty opens a revision: its header
// "r{rev} | {author} | {date}" (date through compact_log_date_value) gets " | CM:" and the
// message lines joined by blanks once the next revision opens or the text ends. Every other line
// belongs to the open revision's message; before the first revision a path line is a Change
// without code, any other a Message.
class SvnLogParser final : public VcsCommandParser {
public:
    std::optional<VcsLines> parse(std::string_view text) const override;
};

// svn's date ("2024-01-15 10:30:00 +0100 (Mon, 15 Jan 2024)") to the minute: without its
// "(…)" part, zone and fraction of a second, then strip_log_time_seconds ("2024-01-15 10:30",
// "2024-01-15T10:30" for "2024-01-15T10:30:00.123456Z"); the textual form "Mon Jan 15
// 10:30:00 2024 +0100" gives "2024-01-15 10:30:00" (compact_hg_date_value).
std::string compact_log_date_value(std::string_view date);

// The text without its seconds: cut at the last ":" when two ASCII digits follow it and the
// text before it holds another ":" ("10:30:00" gives "10:30"; "2024-01-15 10:30" stays).
std::string strip_log_time_seconds(std::string_view text);

}  // namespace brevora
