#include "core/content_classifier/tokenizer.hpp"

#include <algorithm>
#include <array>

#include "core/content_classifier/packed_word.hpp"
#include "core/content_classifier/stop_words.hpp"
#include "core/utils/literal_matcher.hpp"
#include "core/utils/once.hpp"
#include "core/utils/unicode.hpp"
#include "core/utils/utf8.hpp"

namespace brevora {
namespace {

bool is_long_stop_word(std::string_view word) noexcept {
    using classifier_stop_words::kLongStopWords;
    return word.size() <= classifier_stop_words::kLongestStopWord &&
           std::any_of(std::begin(kLongStopWords), std::end(kLongStopWords),
                       [word](std::string_view listed) {
                           return word.size() == listed.size() && eq_ignore_ascii_case(word, listed);
                       });
}

bool is_ascii_digits(std::string_view word) noexcept { return std::all_of(word.begin(), word.end(), is_ascii_digit); }

// The word tokens hide stop words, digit runs and single bytes; the phrase test on them sees every
// phrase only while each phrase starts with at least two ASCII alphanumerics, the last a letter,
// followed by a byte that ends a word, and no stop word ends with such a first word.
constexpr bool word_tokens_reveal_phrases() {
    for (const std::string_view phrase : kClassifierPhrases) {
        const std::size_t length = phrase_first_word_length(phrase);
        if (length < 2 || length == phrase.size() || !is_ascii_alpha(phrase[length - 1]) ||
            classifier_scan::kByteInfo[static_cast<unsigned char>(phrase[length])] != classifier_scan::kSeparator) {
            return false;
        }
    }
    for (const std::uint64_t packed : classifier_stop_words::kStopSet) {
        if (packed != 0 && may_end_with_phrase_word(packed)) return false;
    }
    for (const std::string_view word : classifier_stop_words::kLongStopWords) {
        if (may_end_with_phrase_word(pack_word(word.substr(word.size() - kPackedWordBytes)))) return false;
    }
    return true;
}
static_assert(word_tokens_reveal_phrases());

// The length of the character at `i` (which starts with a byte from 0x80 on) when it is a word
// character, else 0; invalid bytes separate words. `skip` receives its length either way.
inline std::size_t non_ascii_word_char(std::string_view text, std::size_t i, std::size_t& skip) noexcept {
    const DecodedChar ch = decode_utf8(text, i);
    skip = ch.length;
    return ch.valid && is_alphanumeric(ch.value) ? ch.length : 0;
}

const Lazy<LiteralMatcher> kPhraseMatcher([] {
    return LiteralMatcher(kClassifierPhrases,
                          LiteralMatcherOptions{LiteralMatchKind::Standard, true});
});

}  // namespace

bool is_stop_word(std::string_view word) noexcept {
    if (is_ascii_digits(word)) return true;
    if (word.size() <= kPackedWordBytes) return word.size() >= 2 && classifier_stop_words::is_short_stop_word(pack_word(word));
    return is_long_stop_word(word);
}

namespace classifier_scan {

bool is_long_scanned_stop_word(std::string_view word) noexcept {
    return is_ascii_digits(word) || is_long_stop_word(word);
}

std::size_t scan_beyond_ascii(std::string_view text, std::size_t i, std::uint64_t& packed, std::size_t& skip) noexcept {
    while (i < text.size()) {
        const unsigned char info = kByteInfo[static_cast<unsigned char>(text[i])];
        if (info & 0x80) {
            if (info == kSeparator) break;
            const std::size_t length = non_ascii_word_char(text, i, skip);
            if (length == 0) break;
            for (const std::size_t end = i + length; i < end; ++i) packed = packed_append(packed, text[i]);
            continue;
        }
        packed = (packed << 8) | info;
        ++i;
    }
    return i;
}

}  // namespace classifier_scan

std::uint8_t classifier_phrases_in(std::string_view text) {
    std::uint8_t found = 0;
    kPhraseMatcher->for_each_occurrence(
        text, [&found](std::size_t pattern, std::size_t) { found |= static_cast<std::uint8_t>(1u << pattern); });
    return found;
}

std::uint8_t phrases_after_word(std::string_view text, std::size_t end, std::uint64_t packed) noexcept {
    std::uint8_t found = 0;
    for (std::size_t i = 0; i < kClassifierPhrases.size(); ++i) {
        if ((packed & kPhraseWordSuffixes[i].mask) != kPhraseWordSuffixes[i].packed) continue;
        const std::string_view phrase = kClassifierPhrases[i];
        const std::size_t first_word = phrase_first_word_length(phrase);
        if (end >= first_word && eq_ignore_ascii_case(text.substr(end - first_word, phrase.size()), phrase)) {
            found |= static_cast<std::uint8_t>(1u << i);
        }
    }
    return found;
}

std::vector<std::string> tokenize_for_classifier(std::string_view text) {
    std::vector<std::string> tokens;
    for (std::string_view word : classifier_word_tokens(text)) tokens.push_back(to_ascii_lower(word));
    // A phrase holds a blank, "(" or ":", so it never equals a word token already in the list.
    const std::uint8_t phrases = classifier_phrases_in(text);
    for (std::size_t i = 0; i < kClassifierPhrases.size(); ++i) {
        if (phrases & (1u << i)) tokens.emplace_back(kClassifierPhrases[i]);
    }
    return tokens;
}

}  // namespace brevora
