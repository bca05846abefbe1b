#pragma once
// Line readers that the Perforce parser objects share: the first word of a line, a depot path,
// a path and its action around " - ", a change number, and a "{count} files restored." line.
// (Dates, sizes and joined fields are the Subversion info helpers: compact_info_timestamp,
// compact_size_value, push_joined_info_line.)

#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace brevora {

// The first word of the text (after its leading white space) and the rest after it without its
// leading white space; none for a blank text.
std::optional<std::pair<std::string_view, std::string_view>> split_first_token(std::string_view text) noexcept;

// The first "//" of the text and what follows it up to a white-space character; none without one.
std::optional<std::string_view> extract_depot_path(std::string_view text) noexcept;

// A trimmed line cut at its first " - ": the path (the depot path in front of " - ", else in the
// whole line, else the text in front of " - " when it is not blank) and the action after " - ",
// trimmed. None without " - " or a path.
std::optional<std::pair<std::string_view, std::string_view>> parse_path_and_action(std::string_view line) noexcept;

// The word after the line's first word "change" (any case), without its trailing ":" and ".",
// when it is ASCII digits (or became empty): "Unshelved change 1234:" gives "1234", "change ."
// the empty text. None otherwise; only the first "change" is looked at.
std::optional<std::string_view> parse_change_number(std::string_view line) noexcept;

// "{count} {word}" of a line ending " files {word}" or " files {word}." in any case, whose first
// word is its count in ASCII digits: "3 files restored." gives "3 restored". None otherwise.
std::optional<std::string> compact_p4_file_count_line(std::string_view line, std::string_view word);

}  // namespace brevora
