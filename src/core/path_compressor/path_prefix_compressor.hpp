#pragma once
// Shortens a text full of absolute paths (depot listings) by replacing the longest directory
// prefixes that several paths share with "$P" aliases kept in the caller's table.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace brevora {

// Owned by its user; the alias table grows across calls on the same value.
struct PathCompressor {
    // Alias ("$P" and a number) to the prefix it stands for.
    std::map<std::string, std::string> prefix_aliases;
    std::uint64_t next_alias_number = 1;
    // Shortest prefix, in bytes, that is counted.
    std::uint64_t min_prefix_length = 10;
    // Fewest occurrences that make a prefix a candidate.
    std::uint64_t min_prefix_count = 2;
};

// The text with every aliased prefix (this call's and earlier ones') replaced where no path
// character continues it. Writes no legend: the meanings stay in `prefix_aliases`.
std::string compress_paths(PathCompressor& compressor, std::string_view text);

// Counts the directory prefixes of the paths (in text order) and records an alias for the
// longest shared prefixes whose paths no longer prefix has taken yet.
void factor_path_prefixes(PathCompressor& compressor, const std::vector<std::string_view>& matches);

// `text` with `prefix` replaced by `alias` wherever the character after it is not a path
// character (Unicode alphanumerics and "#+-.=@_~"). An empty prefix changes nothing.
std::string rewrite_path_matches(std::string_view text, std::string_view prefix,
                                 std::string_view alias);

}  // namespace brevora
