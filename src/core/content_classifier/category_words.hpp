// The words without one of which the classifier cannot name a category of a few, so that a text
// holding none of them is known not to be of those categories without being classified.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/content_analyzer/content_category.hpp"
#include "core/content_classifier/model.hpp"
#include "core/utils/literal_matcher.hpp"

namespace brevora {

// Built from a model and a set of categories: the tokens that any of those categories, or
// generic_text, weights. A text none of whose tokens is among them scores every one of those
// categories exactly as generic_text (each token adds the unseen log-likelihood to all of them,
// in the same order), so when one of them scores best generic_text ties with it and wins: the
// classifier names none of them.
class CategoryWords {
public:
    CategoryWords(const ClassifierModel& model, std::span<const ContentCategory> categories);

    // False only when the classifier cannot name any of the categories for `text`: no word of
    // the text (a run of ASCII letters and digits, bounded by other ASCII bytes or the text's
    // ends) is one of the tokens in any ASCII case, and no phrase token among them occurs.
    bool may_be_named(std::string_view text) const;

private:
    std::optional<LiteralMatcher> words_;     // the word tokens
    std::vector<std::size_t> word_lengths_;   // their lengths, by the matcher's pattern index
    std::vector<std::string> phrases_;     // the phrase tokens (kClassifierPhrases)
};

// The words of the categories of a log envelope: syslog, ci_log and cloud_log, for the process's
// classifier; built on first use.
const CategoryWords& envelope_category_words();

}  // namespace brevora
