#pragma once
// One text test of a framework detection rule: its kind, its text and an optional
// end delimiter, and how it matches a line.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace brevora {

enum class PatternType : std::uint8_t {
    Contains,
    StartsWith,
    EndsWith,
    Regex,
    PrefixChar,
    PairedDelimiters,
};

// The names detection files write, indexed by the kind's value.
inline constexpr std::array<std::string_view, 6> kPatternTypeNames = {
    "contains", "starts_with", "ends_with", "regex", "prefix_char", "paired_delimiters",
};

struct FeaturePattern {
    PatternType pattern_type = PatternType::Contains;
    std::string pattern;
    std::optional<std::string> end_delimiter;  // used by PairedDelimiters only

    // Byte-wise test of `line`:
    //   Contains          `pattern` occurs;
    //   StartsWith        the line without leading white space begins with it;
    //   EndsWith          the line without trailing white space ends with it;
    //   Regex             never (no expression is compiled);
    //   PrefixChar        it occurs and the text after its first occurrence begins
    //                     with an alphabetic character;
    //   PairedDelimiters  it occurs and so does `end_delimiter`, when there is one.
    bool matches(std::string_view line) const;
};

}  // namespace brevora
