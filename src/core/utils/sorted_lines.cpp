/*
 * Halves a range of bytes, not of lines, and widens each probe to its whole line, so the table
 * needs no index of line starts.
 */
#include "core/utils/sorted_lines.hpp"

namespace brevora {

std::optional<std::string_view> find_sorted_line(std::string_view table, std::string_view key,
                                                 char separator) noexcept {
    std::size_t low = 0;               // a line start
    std::size_t high = table.size();  // a line start, or the end
    while (low < high) {
        const std::size_t middle = low + (high - low) / 2;
        // A middle that falls on a "\n" belongs to the line it ends; without an earlier "\n", npos
        // + 1 wraps to 0.
        const std::size_t begin = middle == 0 ? 0 : table.rfind('\n', middle - 1) + 1;
        std::size_t end = table.find('\n', middle);
        if (end == std::string_view::npos) end = table.size();
        const std::string_view line = table.substr(begin, end - begin);
        const std::string_view line_key = line.substr(0, line.find(separator));
        if (line_key == key) return line;
        if (line_key < key) {
            low = end + 1;
        } else {
            high = begin;
        }
    }
    return std::nullopt;
}

}  // namespace brevora
