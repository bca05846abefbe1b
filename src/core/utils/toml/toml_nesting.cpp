/*
 * Counts the dots of each line, whatever they stand for, and stops at the first one over the
 * limit.
 */
#include "core/utils/toml/toml_nesting.hpp"

#include "core/utils/lines.hpp"

namespace brevora {

std::optional<std::pair<std::size_t, std::size_t>> find_overly_dotted_toml_line(std::string_view text) noexcept {
    std::size_t number = 0;
    for (const std::string_view line : lines(text)) {
        ++number;
        std::size_t dots = 0;
        for (std::size_t i = 0; i < line.size(); ++i) {
            // The 1001st dot is the first reported; i + 1 is its byte column.
            if (line[i] == '.' && ++dots > kMaxTomlDotsPerLine) return std::pair{number, i + 1};
        }
    }
    return std::nullopt;
}

}  // namespace brevora
