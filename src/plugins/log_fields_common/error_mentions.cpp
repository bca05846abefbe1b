/*
 * Looks for a fixed set of error words in a text, and compares a record with its message by
 * turning the words found in each into a bit mask.
 */
#include "plugins/log_fields_common/error_mentions.hpp"

#include <cstdint>

#include "core/utils/literal_matcher.hpp"
#include "core/utils/once.hpp"

namespace brevora {

namespace {

const Lazy<LiteralMatcher> g_error_words{[] {
    return LiteralMatcher({"error", "fail", "fatal", "panic", "exception", "traceback", "critical", "severe"},
                          LiteralMatcherOptions{LiteralMatchKind::Standard, true});
}};

// One bit per error word that the text holds.
std::uint32_t error_words_in(std::string_view text) {
    std::uint32_t words = 0;
    // A word's bit is its position in the matcher's list, so that list must stay within 32 words;
    // repeats set the same bit again.
    for (const LiteralMatch& match : g_error_words->find_iter(text)) words |= 1u << match.pattern;
    return words;
}

}  // namespace

bool record_mentions_error(std::string_view text) { return g_error_words->is_match(text); }

bool message_drops_error(std::string_view record, std::string_view message) {
    const std::uint32_t in_record = error_words_in(record);
    // With "error" and "fail" in the record (bits 0 and 1, mask 3) and only "fail" in the message
    // (mask 2), 3 & ~2 leaves 1: "error" would be lost.
    return in_record != 0 && (in_record & ~error_words_in(message)) != 0;
}

}  // namespace brevora
