// The words without one of which the classifier cannot name a category of a few, so that a text
// holding none of them is known not to be of those categories without being classified.
#pragma once

#include <bitset>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/content_analyzer/content_category.hpp"
#include "core/content_classifier/model.hpp"

namespace brevora {

// Built from a model and a set of categories: the tokens that any of those categories, or
// generic_text, weights. A text none of whose tokens is among them scores every one of those
// categories exactly as generic_text (each token adds the unseen log-likelihood to all of them,
// in the same order), so when one of them scores best generic_text ties with it and wins: the
// classifier names none of them.
class CategoryWords {
public:
    CategoryWords(const ClassifierModel& model, std::span<const ContentCategory> categories);

    // False only when the classifier cannot name any of the categories for `text`: no run of
    // ASCII letters and digits in it is one of the tokens in any ASCII case, and no token that
    // holds a byte beyond ASCII, nor a phrase token among them, occurs in it.
    bool may_be_named(std::string_view text) const;

private:
    // Whether `word` (a whole run of ASCII letters and digits) is one of the ASCII tokens.
    bool is_ascii_token(std::string_view word) const noexcept;

    struct TokenKey {
        std::uint64_t key;   // word_key of the token
        std::size_t token;   // its index in ascii_tokens_
    };

    std::vector<std::string> ascii_tokens_;  // ASCII lower-case letters and digits
    std::vector<TokenKey> token_keys_;       // sorted by key
    std::bitset<0x10000> heads_;             // head_of their first two bytes and length
    std::vector<std::string> other_tokens_;  // the phrase tokens and those holding a byte beyond ASCII
};

// The words of the categories of a log envelope: syslog, ci_log and cloud_log, for the process's
// classifier; built on first use.
const CategoryWords& envelope_category_words();

}  // namespace brevora
