#pragma once
// The legend line of grouped paths, "paths: " and its "alias=directory" items joined by "; ": read
// by the grouping that writes it, and by the restoring that takes it out again.

#include <cstddef>
#include <optional>
#include <string_view>

#include "core/utils/unicode.hpp"

namespace brevora {

inline constexpr std::string_view kPathLegendStart = "paths: ";

// An alias with its directory, as a legend writes them; both borrow the text they were read
// from, or an arena.
struct LegendItem {
    std::string_view alias;
    std::string_view directory;
};

// Calls `visit(piece)` for each piece of a legend's items (the line after "paths: "), cut at every
// ";" and trimmed, left to right, until `visit` answers false. Whether it never did.
template <class Visit>
bool for_each_legend_piece(std::string_view items, Visit visit) {
    for (std::size_t begin = 0; begin <= items.size();) {
        std::size_t end = items.find(';', begin);
        if (end == std::string_view::npos) end = items.size();
        if (!visit(trim(items.substr(begin, end - begin)))) return false;
        begin = end + 1;
    }
    return true;
}

// The item that a piece of a legend writes: cut at its first "=" (no alias holds one), both sides
// trimmed. Nothing when the piece holds no "=".
std::optional<LegendItem> read_legend_item(std::string_view piece) noexcept;

}  // namespace brevora
