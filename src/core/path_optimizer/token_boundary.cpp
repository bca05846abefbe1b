/*
 * Matches an alias only where no token byte follows it. Replacement and the presence test share
 * one boundary check, while measuring a reference leaves that check to its caller.
 */
#include "core/path_optimizer/token_boundary.hpp"

#include "core/utils/text_utils.hpp"
#include "core/utils/unicode.hpp"

namespace brevora {

bool is_token_byte(char byte) noexcept {
    return is_ascii_alphanumeric(byte) || byte == '-' || byte == '_';
}

namespace {

// An occurrence ending at `end` stands alone when nothing, or no token byte, follows it.
bool ends_at_boundary(std::string_view text, std::size_t end) noexcept {
    return end == text.size() || !is_token_byte(text[end]);
}

}  // namespace

std::string replace_at_token_boundary(std::string_view text, std::string_view needle,
                                      std::string_view replacement) {
    // The predicate is true for an occurrence that must be left alone, hence the negation.
    return replace_standalone(text, needle, replacement, [](std::string_view in, std::size_t end) {
        return !ends_at_boundary(in, end);
    });
}

bool occurs_at_token_boundary(std::string_view text, std::string_view needle) noexcept {
    // An empty needle would be found at the same place forever, as the search advances by its
    // size.
    if (needle.empty()) return false;
    for (std::size_t hit = text.find(needle); hit != std::string_view::npos;
         hit = text.find(needle, hit + needle.size())) {
        if (ends_at_boundary(text, hit + needle.size())) return true;
    }
    return false;
}

std::size_t path_reference_length_at(std::string_view text, std::size_t at) noexcept {
    // Needs at <= text.size(): compare throws beyond that, which ends the program in a noexcept
    // function.
    if (text.compare(at, 2, "$P") != 0) return 0;
    std::size_t end = at + 2;
    while (end < text.size() && is_ascii_digit(text[end])) ++end;
    return end == at + 2 ? 0 : end - at;
}

}  // namespace brevora
