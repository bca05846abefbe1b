// The classifier feature library: an optional JSON file of category name to feature weights that
// is read once, when the classifier is built, and added on top of the built-in vocabulary.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>

#include "core/content_classifier/model.hpp"

namespace brevora {

// Category name (as written in the file) to feature (as written) to weight; every weight is
// finite and greater than 0. A category whose features were all dropped maps to an empty map.
using FeatureLibrary = std::map<std::string, std::map<std::string, double>>;

class FeatureLibError : public std::runtime_error {
public:
    enum class Kind : std::uint8_t { Io, Json, UnknownCategory };

    // `detail` is the display text of what the error carries: the I/O error, the JSON reader's
    // error, or the category name.
    FeatureLibError(Kind kind, const std::string& detail);

    Kind kind() const noexcept { return kind_; }

private:
    Kind kind_;
};

// BV_CC_FEATURE_LIB exactly as set, when it is valid UTF-8 and not blank; otherwise
// "classifier_features.json" in the configuration directory.
std::filesystem::path feature_library_path();

// Reads the library. A path the file system reports nothing at gives an empty library; an
// unreadable file, JSON that is not one object, or a category value that is not an object throws
// FeatureLibError and nothing of the file is kept. Unusable weights are skipped.
FeatureLibrary load_feature_library(const std::filesystem::path& path);

// Adds the weights of every library entry named exactly like a category to that category of the
// model; entries under other names are skipped.
void merge_into_model(ClassifierModel& model, const FeatureLibrary& library);

}  // namespace brevora
