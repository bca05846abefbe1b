// The classifier's built-in evidence: a keyword table with whole-number weights for every
// category but generic_text, and a corpus of (token, category, weight) rows with fractional weights.
#pragma once

#include <span>
#include <string_view>

#include "core/content_analyzer/content_category.hpp"

namespace brevora {

struct SeedKeyword {
    std::string_view keyword;
    double weight = 0.0;
};

struct CorpusEntry {
    std::string_view token;
    ContentCategory category = ContentCategory::generic_text;
    double weight = 0.0;
};

// The keyword table of a category, in row order (a repeated keyword keeps its last row's weight);
// empty for generic_text.
std::span<const SeedKeyword> seed_keywords(ContentCategory category) noexcept;

// The corpus rows, ordered by category name and then by token.
std::span<const CorpusEntry> classifier_corpus() noexcept;

}  // namespace brevora
