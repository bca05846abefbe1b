// Turns a text into the content classifier's tokens: ASCII-lower-cased words without stop words,
// followed by the tool-banner phrases that single words would lose ("dotnet test", "updating (").
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/utils/cursor_iterator.hpp"

namespace brevora {

// The phrase tokens, in the order in which they follow the word tokens.
inline constexpr std::array<std::string_view, 6> kClassifierPhrases = {
    "updating (", "previewing update", "pulumi:", "dotnet test", "test run for", "starting test execution",
};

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
        // The current word packed (see pack_word) when it has at most 8 bytes.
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
