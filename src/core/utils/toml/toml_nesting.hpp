// The nesting guard of every TOML reader: each dot of a dotted key or a table header opens one
// more nested table, and toml++ builds and frees nested tables recursively, so a line of tens
// of thousands of dots would overflow the stack. Documents with such a line are refused.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <utility>

namespace brevora {

// A line with more dots than this is refused (a key nests at most twice as deep, header and key).
inline constexpr std::size_t kMaxTomlDotsPerLine = 1000;

// The 1-based line and column of the first dot beyond the limit, if some line has one.
std::optional<std::pair<std::size_t, std::size_t>> find_overly_dotted_toml_line(std::string_view text) noexcept;

}  // namespace brevora
