#pragma once
// The literals without one of which a plugin cannot claim a slice (or find an envelope around a
// text), declared beside its can_handle (or unwrap_envelope), so that only the plugins whose
// literals a text holds are asked about it.

#include <algorithm>
#include <array>
#include <iterator>
#include <span>
#include <string_view>

#include "core/utils/unicode.hpp"

namespace brevora {

// The operation (a plugin's can_handle, or its unwrap_envelope) answers no for every text that
// holds none of `exact` (byte for byte) and none of `case_blind` (ASCII letters in either case,
// other bytes as written), unless `always` is set: then it is asked about every text. The lists
// refer to storage that lives as long as the program (constant tables), as a plugin's name does.
struct ClaimLiterals {
    std::span<const std::string_view> exact;
    std::span<const std::string_view> case_blind;
    bool always = false;

    static constexpr ClaimLiterals always_asked() noexcept { return ClaimLiterals{{}, {}, true}; }
    // No literal: the operation is never asked (it answers no for every text).
    static constexpr ClaimLiterals never_asked() noexcept { return ClaimLiterals{{}, {}, false}; }
    static constexpr ClaimLiterals any_of(std::span<const std::string_view> exact,
                                          std::span<const std::string_view> case_blind = {}) noexcept {
        return ClaimLiterals{exact, case_blind, false};
    }
    static constexpr ClaimLiterals any_case_blind(std::span<const std::string_view> case_blind) noexcept {
        return ClaimLiterals{{}, case_blind, false};
    }

    // Whether the operation is asked about `text`: it is always asked, or one of the literals
    // occurs. The literals are searched for one after the other up to the first found, which
    // suits a few of them; the many owners of a slice are scanned for at once by
    // SliceLiteralScanner.
    bool occur_in(std::string_view text) const noexcept {
        if (always) return true;
        return std::any_of(exact.begin(), exact.end(),
                           [&](std::string_view literal) { return text.find(literal) != std::string_view::npos; }) ||
               std::any_of(case_blind.begin(), case_blind.end(),
                           [&](std::string_view literal) { return contains_ignore_ascii_case(text, literal); });
    }

    // Whether the two declarations are the same lists (the same storage), so that a scanner
    // built for one serves the other.
    constexpr bool same_lists(const ClaimLiterals& other) const noexcept {
        return always == other.always && exact.data() == other.exact.data() &&
               exact.size() == other.exact.size() && case_blind.data() == other.case_blind.data() &&
               case_blind.size() == other.case_blind.size();
    }
};

// The literals of several constant lists (arrays of string_view) as one constant array.
template <class... Lists>
constexpr auto joined_literals(const Lists&... lists) {
    std::array<std::string_view, ((sizeof(Lists) / sizeof(std::string_view)) + ...)> out{};
    auto at = out.begin();
    ((at = std::copy(std::begin(lists), std::end(lists), at)), ...);
    return out;
}

}  // namespace brevora
