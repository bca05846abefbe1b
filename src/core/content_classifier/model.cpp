/*
 * Scores a text by summing, for each category, the precomputed log-likelihoods of its words and of
 * the fixed phrases found in it. The features and their totals feed build_likelihood_table, which
 * turns them into one row per token with a column per category. classify walks the words, adds the
 * matching row or the shared unseen row, and turns the sums into softmax probabilities. Changing
 * the features drops the table, so it has to be rebuilt before classify is called again.
 */
#include "core/content_classifier/model.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <unordered_set>

#include "core/content_classifier/packed_word.hpp"
#include "core/content_classifier/tokenizer.hpp"
#include "core/utils/diagnostics.hpp"
#include "core/utils/environment.hpp"
#include "core/utils/numbers.hpp"
#include "core/utils/unicode.hpp"

namespace brevora {
namespace {

constexpr std::string_view kTarget = "brevora::core::content_classifier::model";

// A generic_text score this close to the best one (in unnormalised softmax terms) wins the tie.
constexpr double kGenericTextTolerance = 1e-6;

bool is_positive_weight(double weight) noexcept { return weight > 0.0 && std::isfinite(weight); }

bool has_ascii_upper(std::string_view text) noexcept {
    return std::any_of(text.begin(), text.end(), is_ascii_upper);
}

// A text in double quotes, with quotes and backslashes escaped. (Tokens are letters, digits and
// the phrases' blanks, "(" and ":", so nothing else ever needs escaping.)
void append_quoted(std::string& out, std::string_view text) {
    out += '"';
    for (const char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    out += '"';
}

template <class Range>
std::string quoted_list(const Range& items) {
    std::string out = "[";
    bool first = true;
    for (const auto& item : items) {
        if (!first) out += ", ";
        first = false;
        append_quoted(out, item);
    }
    out += ']';
    return out;
}

// A stable sort by e, largest first (equal values keep category order), without allocating.
void sort_largest_first(std::array<std::pair<ContentCategory, double>, kContentCategoryCount>& ranked) noexcept {
    for (std::size_t i = 1; i < ranked.size(); ++i) {
        const std::pair<ContentCategory, double> item = ranked[i];
        std::size_t j = i;
        // The strict comparison stops at an equal value, which is what keeps ties in category
        // order.
        for (; j > 0 && ranked[j - 1].second < item.second; --j) ranked[j] = ranked[j - 1];
        ranked[j] = item;
    }
}

}  // namespace

ClassifierModel::ClassifierModel(FeatureMaps features, double alpha)
    : class_features_(std::move(features)), alpha_(alpha < 0.0 ? 1.0 : alpha) {
    double total = 0.0;
    // The views point into the strings of class_features_, which stays unchanged while the set is
    // alive. A token held by several categories is counted once here.
    std::unordered_set<std::string_view> vocabulary;
    for (const TokenWeights& category : class_features_) {
        for (const auto& [token, weight] : category.entries()) {
            total += weight;
            vocabulary.insert(token);
        }
    }
    // Without any weight the total becomes 1.0, so the denominator stays above zero even with an
    // alpha of 0.
    total_weight_ = total > 0.0 ? total : 1.0;
    vocabulary_size_ = static_cast<double>(vocabulary.size());
}

void ClassifierModel::append_features(ContentCategory category, std::vector<std::pair<std::string, double>> pairs) {
    DiagSpan span{kTarget, "append_features", DiagLevel::Trace};
    // The rows hold logarithms taken over the old denominator, so new weights make every one of
    // them stale, not just those of the tokens added.
    likelihoods_.reset();
    TokenWeights& features = class_features_[category_index(category)];
    double added = 0.0;
    for (auto& [token, weight] : pairs) {
        if (!is_positive_weight(weight)) continue;
        const double* held = features.find(token);
        if (held == nullptr || *held == 0.0) vocabulary_size_ += 1.0;
        features[token] += weight;
        added += weight;
    }
    if (added > 0.0) total_weight_ += added;
}

void ClassifierModel::build_likelihood_table() {
    DiagSpan span{kTarget, "build_likelihood_table", DiagLevel::Trace};
    const double denom = denominator();
    LikelihoodTable table;
    // One value serves all categories because they share the denominator. With alpha 1 and a
    // denominator of 100, an unseen token scores log(0.01), about -4.61, and a weight of 3 scores
    // log(0.04), about -3.22.
    table.unseen.fill(std::log(alpha_ / denom));
    for (std::size_t c = 0; c < kContentCategoryCount; ++c) {
        for (const auto& [token, weight] : class_features_[c].entries()) {
            // The index ignores ASCII case, so a token "Foo" would land on the row of "foo" and
            // overwrite its value for this category.
            if (has_ascii_upper(token)) continue;
            const auto [row, inserted] =
                table.row_by_token.try_emplace(token, static_cast<std::uint32_t>(table.rows.size()));
            // A new row starts as a copy of the unseen scores, so categories that lack the token
            // keep the smoothed value. Pushing only on insertion keeps row numbers equal to
            // positions in rows.
            if (inserted) table.rows.push_back(table.unseen);
            table.rows[row][c] = std::log((weight + alpha_) / denom);
        }
    }
    likelihoods_ = std::move(table);
}

// Reads the table without checking for it, so callers must make sure it exists. The returned
// reference is valid only until the table is dropped or rebuilt.
const ClassifierModel::Scores& ClassifierModel::row_of(std::string_view word) const noexcept {
    const std::optional<std::uint32_t> row = likelihoods_->row_by_token.find(word);
    return row ? likelihoods_->rows[*row] : likelihoods_->unseen;
}

inline const ClassifierModel::Scores& ClassifierModel::row_of_packed(std::uint64_t packed) const noexcept {
    const std::optional<std::uint32_t> row = likelihoods_->row_by_token.find_packed(packed);
    return row ? likelihoods_->rows[*row] : likelihoods_->unseen;
}

const ClassifierModel::Scores& ClassifierModel::row_of_long(std::string_view word,
                                                            std::uint64_t tail) const noexcept {
    const std::optional<std::uint32_t> row = likelihoods_->row_by_token.find_long(word, tail);
    return row ? likelihoods_->rows[*row] : likelihoods_->unseen;
}

Classification ClassifierModel::classify(std::string_view text) const {
    DiagSpan span{kTarget, "classify", DiagLevel::Trace};
    if (!likelihoods_) throw std::logic_error("classify needs the likelihood table");

    // Each category's score is the sum of its log-likelihoods over the tokens, in token order.
    Scores scores{};
    const auto add_row = [&scores](const Scores& row) {
        for (std::size_t c = 0; c < kContentCategoryCount; ++c) scores[c] += row[c];
    };
    // The phrases are found at the words that end with a phrase's first word.
    std::uint8_t phrases = 0;
    for (ClassifierWordTokens::Cursor word(text, 0); !word.at_end(); word.advance()) {
        const std::string_view current = word.current();
        // Up to eight bytes the packed form is the whole word and suffices as the key. For a
        // longer word it holds just the last eight bytes, so the text is needed to confirm a
        // match.
        add_row(current.size() <= kPackedWordBytes ? row_of_packed(word.packed()) : row_of_long(current, word.packed()));
        if (may_end_with_phrase_word(word.packed())) {
            // Collecting bits instead of adding rows here makes a phrase count once, however often
            // it occurs.
            phrases |= phrases_after_word(text, word.offset() + current.size(), word.packed());
        }
    }
    for (std::size_t i = 0; i < kClassifierPhrases.size(); ++i) {
        // A phrase that no category holds as a feature adds the unseen row, like an unknown word.
        if (phrases & (1u << i)) add_row(row_of(kClassifierPhrases[i]));
    }

    const double best = *std::max_element(scores.begin(), scores.end());
    std::array<std::pair<ContentCategory, double>, kContentCategoryCount> ranked;
    double sum = 0.0;
    for (std::size_t c = 0; c < kContentCategoryCount; ++c) {
        // Subtracting the best score leaves the ratios unchanged but prevents underflow. Scores of
        // -2000 and -2003 would both give exp() = 0; shifted, they give 1 and about 0.0498. With
        // finite scores the best entry is exactly 1, so the sum is at least 1.
        const double e = std::exp(scores[c] - best);
        ranked[c] = {static_cast<ContentCategory>(c), e};
        sum += e;
    }
    // Has to be read before the sort, while positions in ranked still match category indices.
    const double generic_e = ranked[category_index(ContentCategory::generic_text)].second;
    sort_largest_first(ranked);

    if (env_utf8("BV_CC_DBG")) write_debug_lines(text, ranked, sum);

    const double top = ranked[0].second;
    // A text without tokens leaves every score at 0, so all categories tie and generic_text is
    // chosen, with a probability of 1 divided by the number of categories. The same choice follows
    // when no token has a row.
    const ContentCategory category =
        std::abs(generic_e - top) <= kGenericTextTolerance ? ContentCategory::generic_text : ranked[0].first;
    // The probability is that of the top entry even when generic_text takes the tie; the two then
    // differ by at most the tolerance before division by the sum.
    return Classification{static_cast<float>(top / sum), category};
}

void ClassifierModel::write_debug_lines(
    std::string_view text, const std::array<std::pair<ContentCategory, double>, kContentCategoryCount>& ranked,
    double sum) const {
    // The text is tokenized again because classify adds up rows as it scans and keeps no token
    // list.
    write_stderr_line(fmt::format("[cc-dbg] tokens={}", quoted_list(tokenize_for_classifier(text))));
    std::vector<std::string> probs;
    probs.reserve(ranked.size());
    for (const auto& [category, e] : ranked) {
        // Dividing by the sum turns the unnormalised values into probabilities, listed in the
        // sorted order, largest first.
        probs.push_back(fmt::format("{}:{}", category_name(category), format_fixed(e / sum, 4)));
    }
    write_stderr_line(fmt::format("[cc-dbg] probs={} denom={}", quoted_list(probs), format_shortest(denominator())));
}

}  // namespace brevora
