/*
 * Turns the built-in tables into per-category weights, wraps them in a model, merges in the
 * library file if it loads, and computes the likelihood table last. The model sits behind a lazy
 * holder, so nothing is built until classifier() is first called.
 */
#include "core/content_classifier/features.hpp"

#include "core/content_classifier/feature_reader.hpp"
#include "core/content_classifier/seed_vocabulary.hpp"
#include "core/utils/diagnostics.hpp"
#include "core/utils/once.hpp"

namespace brevora {
namespace {

constexpr std::string_view kTarget = "brevora::core::content_classifier::features";

const Lazy<ClassifierModel> kClassifier(build_classifier);

}  // namespace

ClassifierModel::FeatureMaps seed_features() {
    ClassifierModel::FeatureMaps features;
    for (std::size_t c = 0; c < kContentCategoryCount; ++c) {
        for (const SeedKeyword& row : seed_keywords(static_cast<ContentCategory>(c))) {
            features[c][row.keyword] = row.weight;
        }
    }
    // Has to follow the keyword loop, which assigns instead of adding: a keyword of weight 2 with
    // a corpus row of 0.5 ends at 2.5, but in the opposite order the 0.5 would be lost.
    for (const CorpusEntry& row : classifier_corpus()) features[category_index(row.category)][row.token] += row.weight;
    return features;
}

ClassifierModel build_classifier() {
    ClassifierModel model(seed_features(), 1.0);
    try {
        merge_into_model(model, load_feature_library(feature_library_path()));
    } catch (const FeatureLibError& err) {
        BV_DEBUG(kTarget, "增量特征库合并跳过（{}），使用种子+语料特征", err.what());
    }
    // Comes after the merge because the table freezes the weights and the denominator as they
    // stand.
    model.build_likelihood_table();
    return model;
}

const ClassifierModel& classifier() {
    DiagSpan span{kTarget, "classifier", DiagLevel::Trace};
    return kClassifier.get();
}

}  // namespace brevora
