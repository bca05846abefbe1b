/*
 * Tests one line against one pattern with plain byte searches chosen by the pattern's kind,
 * keeping no state between calls. An end delimiter may stand before the opening one, since the two
 * are searched for independently.
 */
#include "core/text_slicer/config_loader/feature_pattern.hpp"

#include "core/utils/text_utils.hpp"
#include "core/utils/unicode.hpp"
#include "core/utils/utf8.hpp"

namespace brevora {

namespace {

// Only the first occurrence counts: with pattern "#", the line "# #a" fails because a space
// follows the first "#", although a letter follows the second.
bool followed_by_letter(std::string_view line, std::string_view pattern) {
    const std::size_t at = line.find(pattern);
    if (at == std::string_view::npos) return false;
    const std::size_t next = at + pattern.size();
    if (next >= line.size()) return false;
    const DecodedChar ch = decode_utf8(line, next);
    return ch.valid && is_alphabetic(ch.value);
}

}  // namespace

bool FeaturePattern::matches(std::string_view line) const {
    switch (pattern_type) {
        case PatternType::Contains: return contains(line, pattern);
        case PatternType::StartsWith: return trim_start(line).starts_with(pattern);
        case PatternType::EndsWith: return trim_end(line).ends_with(pattern);
        case PatternType::Regex: return false;
        case PatternType::PrefixChar: return followed_by_letter(line, pattern);
        case PatternType::PairedDelimiters:
            return contains(line, pattern) && (!end_delimiter || contains(line, *end_delimiter));
    }
    return false;
}

}  // namespace brevora
