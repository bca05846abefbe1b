/*
 * Cuts one legend piece into alias and directory, leaving their validity to the caller.
 */
#include "core/path_optimizer/legend_line.hpp"

namespace brevora {

std::optional<LegendItem> read_legend_item(std::string_view piece) noexcept {
    const std::size_t eq = piece.find('=');
    if (eq == std::string_view::npos) return std::nullopt;
    // "$P1=a=b" gives "$P1" and "a=b"; either side may be empty.
    return LegendItem{trim(piece.substr(0, eq)), trim(piece.substr(eq + 1))};
}

}  // namespace brevora
