#pragma once
// Small pieces shared by the binary-utility compactors: lower-case hex digits, tokens rejoined with
// single blanks, and the closing line that counts local symbols by kind.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "core/utils/unicode.hpp"

namespace brevora {

constexpr bool is_lower_hex_digit(char c) noexcept { return is_ascii_digit(c) || (c >= 'a' && c <= 'f'); }

// The blanks that stand for the address of an undefined symbol in a 64-bit nm listing.
constexpr std::string_view kSixteenBlanks = "                ";

// Appends the white-space-separated tokens of `text` joined by single blanks.
void append_joined_tokens(std::string& out, std::string_view text);

// Appends "{head} k1=n1 k2=n2\n" for the counts in key order; nothing when there are none.
void append_count_line(std::string& out, std::string_view head, const std::map<std::string_view, std::uint64_t>& counts);

}  // namespace brevora
