#pragma once
// A table of text lines sorted by key, read by binary search without parsing it: each line is a
// key, then a separator and the line's fields (or the key alone), and ends in "\n".

#include <optional>
#include <string_view>

namespace brevora {

// The line of `table` whose key (its bytes before the first `separator`, or the whole line) is
// `key`, without its "\n"; nothing when the table holds none. The table's lines are sorted by key
// in byte order, keys are unique and hold no "\n".
std::optional<std::string_view> find_sorted_line(std::string_view table, std::string_view key,
                                                 char separator = '\t') noexcept;

}  // namespace brevora
