// The process-wide content classifier: the built-in vocabulary turned into per-category features,
// the feature library added on top, built once on first use and shared read-only by all threads.
#pragma once

#include "core/content_classifier/model.hpp"

namespace brevora {

// The keyword tables (a repeated keyword keeps its last weight) with the corpus weights added;
// generic_text is present and empty.
ClassifierModel::FeatureMaps seed_features();

// A new model: the seed features, smoothing 1.0, the feature library when it can be read (a bad
// one is reported as a debug event and ignored), and the likelihood table.
ClassifierModel build_classifier();

// The model every classification uses, built by build_classifier on the first call; concurrent
// first callers wait for that one build.
const ClassifierModel& classifier();

}  // namespace brevora
