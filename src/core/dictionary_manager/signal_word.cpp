/*
 * Lower-cases a copy of the text once and looks for four fixed words in it as plain substrings, so
 * "FAILED" and "errors" count as hits too.
 */
#include "core/dictionary_manager/signal_word.hpp"

#include <array>
#include <string>

#include "core/utils/unicode.hpp"

namespace brevora {

bool contains_signal_word(std::string_view text) {
    static constexpr std::array<std::string_view, 4> kWords = {"error", "fail", "exception", "warning"};
    const std::string lower = to_unicode_lower(text);
    // The words are written in lower case to match the lowered copy. The first hit decides, so
    // their order does not affect the result.
    for (std::string_view word : kWords) {
        if (lower.find(word) != std::string::npos) return true;
    }
    return false;
}

}  // namespace brevora
