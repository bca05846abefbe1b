// The content classifier: multinomial naive Bayes over the content categories, with additive
// smoothing, a precomputed log-likelihood table and softmax probabilities.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/content_analyzer/content_category.hpp"
#include "core/content_classifier/folded_token_index.hpp"
#include "core/content_classifier/token_weights.hpp"

namespace brevora {

struct Classification {
    float probability = 0.0f;  // softmax probability of the best-scoring category
    ContentCategory category = ContentCategory::generic_text;
};

// Filled once (constructor, append_features, build_likelihood_table) and then only read, so any
// number of threads may classify with it at once.
class ClassifierModel {
public:
    using FeatureMaps = std::array<TokenWeights, kContentCategoryCount>;

    // Takes over the features; a negative alpha becomes 1.0. Leaves no likelihood table.
    ClassifierModel(FeatureMaps features, double alpha);

    // Adds each weight to the category's weight for the token; weights that are not finite or not
    // greater than 0 are skipped. Drops the likelihood table.
    void append_features(ContentCategory category, std::vector<std::pair<std::string, double>> pairs);

    // Precomputes the log-likelihood of every (category, token) weight and of unseen tokens.
    void build_likelihood_table();

    // Scores the text's tokens against every category; requires the likelihood table (throws
    // std::logic_error otherwise). Writes two "[cc-dbg]" lines to standard error when
    // BV_CC_DBG is set.
    Classification classify(std::string_view text) const;

    const TokenWeights& class_features(ContentCategory category) const noexcept {
        return class_features_[category_index(category)];
    }
    double total_weight() const noexcept { return total_weight_; }
    double vocabulary_size() const noexcept { return vocabulary_size_; }
    double alpha() const noexcept { return alpha_; }
    // The smoothing denominator shared by all categories: vocabulary_size × alpha + total_weight.
    double denominator() const noexcept { return vocabulary_size_ * alpha_ + total_weight_; }
    bool has_likelihood_table() const noexcept { return likelihoods_.has_value(); }
    // Requires the likelihood table.
    double unseen_log_likelihood() const noexcept { return likelihoods_->unseen[0]; }
    double log_likelihood(ContentCategory category, std::string_view token) const noexcept {
        return row_of(token)[category_index(category)];
    }

private:
    using Scores = std::array<double, kContentCategoryCount>;

    // One row of log-likelihoods per token that a text can produce (tokens holding an upper-case
    // ASCII letter never match and have none). Tokens are looked up by the word as written:
    // ASCII letters compare in lower case.
    struct LikelihoodTable {
        FoldedTokenIndex row_by_token;
        std::vector<Scores> rows;
        Scores unseen{};
    };

    const Scores& row_of(std::string_view word) const noexcept;
    // The row of a word of 2 to 8 bytes given in packed form (see pack_word).
    const Scores& row_of_packed(std::uint64_t packed) const noexcept;
    // The row of a word of more than 8 bytes whose last 8 bytes pack to `tail`.
    const Scores& row_of_long(std::string_view word, std::uint64_t tail) const noexcept;
    void write_debug_lines(std::string_view text,
                           const std::array<std::pair<ContentCategory, double>, kContentCategoryCount>& ranked,
                           double sum) const;

    FeatureMaps class_features_;
    double total_weight_ = 1.0;
    double vocabulary_size_ = 0.0;
    double alpha_ = 1.0;
    std::optional<LikelihoodTable> likelihoods_;
};

}  // namespace brevora
