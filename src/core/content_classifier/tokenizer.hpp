// Turns a text into the content classifier's tokens: ASCII-lower-cased words without stop words,
// followed by the tool-banner phrases that single words would lose ("dotnet test", "updating (").
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/content_classifier/packed_word.hpp"
#include "core/utils/cursor_iterator.hpp"
#include "core/utils/unicode.hpp"

namespace brevora {

// The phrase tokens, in the order in which they follow the word tokens.
inline constexpr std::array<std::string_view, 6> kClassifierPhrases = {
    "updating (", "previewing update", "pulumi:", "dotnet test", "test run for", "starting test execution",
};

// The last bytes (at most 8) of each phrase's first word, packed, with the mask that keeps that
// many bytes of a packed word.
struct PackedSuffix {
    std::uint64_t packed = 0;
    std::uint64_t mask = 0;
};

inline constexpr auto kPhraseWordSuffixes = [] {
    std::array<PackedSuffix, kClassifierPhrases.size()> suffixes{};
    for (std::size_t i = 0; i < kClassifierPhrases.size(); ++i) {
        const std::string_view phrase = kClassifierPhrases[i];
        std::size_t length = 0;
        while (length < phrase.size() && is_ascii_alphanumeric(phrase[length])) ++length;
        const std::size_t kept = length < kPackedWordBytes ? length : kPackedWordBytes;
        suffixes[i] = {pack_word(phrase.substr(length - kept, kept)),
                       kept == kPackedWordBytes ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * kept)) - 1};
    }
    return suffixes;
}();

// The last bytes of the phrases' first words, so that most words are ruled out by one look-up.
inline constexpr auto kPhraseWordLastBytes = [] {
    std::array<bool, 0x100> last{};
    for (const PackedSuffix& suffix : kPhraseWordSuffixes) last[suffix.packed & 0xFF] = true;
    return last;
}();

// Whether a word whose last bytes (at most 8) pack to `packed` may end with the first word of a
// phrase. Each phrase starts with ASCII letters followed by a byte that ends a word, so a text
// holds a phrase only when one of its words ends with that phrase's first word.
constexpr bool may_end_with_phrase_word(std::uint64_t packed) noexcept {
    if (!kPhraseWordLastBytes[packed & 0xFF]) return false;
    for (const PackedSuffix& suffix : kPhraseWordSuffixes) {
        if ((packed & suffix.mask) == suffix.packed) return true;
    }
    return false;
}

// Bit i is set when kClassifierPhrases[i] occurs in the text, ASCII letters compared in either case.
std::uint8_t classifier_phrases_in(std::string_view text);

// Whether a word is a stop word: all ASCII digits, or one of the listed function words, generic
// log words, path components and placeholder names. ASCII letter case does not matter.
bool is_stop_word(std::string_view word) noexcept;

// The word tokens of a text, in text order, without allocating: the pieces between characters
// that are neither alphabetic nor numeric, at least 2 bytes long and not stop words. Each piece is
// a view of the text as written; lower-casing its ASCII letters gives the token.
class ClassifierWordTokens {
public:
    class Cursor {
    public:
        using value_type = std::string_view;

        Cursor() = default;
        Cursor(std::string_view text, std::size_t from) noexcept;

        const std::string_view& current() const noexcept { return word_; }
        // The current word's last bytes (at most 8) packed (see pack_word): the whole word when
        // it has at most 8 bytes.
        std::uint64_t packed() const noexcept { return packed_; }
        bool at_end() const noexcept { return pos_ == text_.size(); }
        void advance() noexcept;
        bool operator==(const Cursor& other) const noexcept { return pos_ == other.pos_; }

    private:
        void load(std::size_t from) noexcept;

        std::string_view text_;
        std::size_t pos_ = 0;  // offset of the current word; the text's size at the end
        std::string_view word_;
        std::uint64_t packed_ = 0;
    };

    using iterator = CursorIterator<Cursor>;

    explicit ClassifierWordTokens(std::string_view text) noexcept : text_(text) {}
    iterator begin() const noexcept { return iterator(Cursor(text_, 0)); }
    iterator end() const noexcept { return iterator(Cursor(text_, text_.size())); }

private:
    std::string_view text_;
};

inline ClassifierWordTokens classifier_word_tokens(std::string_view text) noexcept {
    return ClassifierWordTokens(text);
}

// The token list of a text: the lower-cased word tokens, then each phrase the text contains.
std::vector<std::string> tokenize_for_classifier(std::string_view text);

}  // namespace brevora
