/*
 * Reads extra classifier features with their weights from an optional JSON file and adds them to a
 * model. The path comes from the environment or the configuration directory, loading turns the
 * file into a map from category name to weighted features, and merging appends these to the
 * model's categories. An unreadable or malformed file throws FeatureLibError, whereas a single
 * unusable weight is just dropped. Category names are not checked while loading; merging skips the
 * unknown ones.
 */
#include "core/content_classifier/feature_reader.hpp"

#include <cmath>
#include <optional>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "core/plugin_config_loader/config_files.hpp"
#include "core/plugin_config_loader/plugins_config_dir.hpp"
#include "core/utils/diagnostics.hpp"
#include "core/utils/environment.hpp"
#include "core/utils/json/json_value.hpp"
#include "core/utils/numbers.hpp"
#include "core/utils/unicode.hpp"

namespace brevora {
namespace {

constexpr std::string_view kTarget = "brevora::core::content_classifier::feature_reader";

std::string feature_lib_error_text(FeatureLibError::Kind kind, const std::string& detail) {
    switch (kind) {
        case FeatureLibError::Kind::Io: return fmt::format("特征库 IO 错误: {}", detail);
        case FeatureLibError::Kind::Json: return fmt::format("特征库 JSON 解析失败: {}", detail);
        case FeatureLibError::Kind::UnknownCategory: return fmt::format("特征库含未知类别名 '{}'", detail);
    }
    return detail;
}

// Accepts a JSON number or a string that parses as one, so 2.5 and "2.5" weigh the same. Any other
// type leaves the weight unset and gives nothing.
std::optional<double> feature_weight(const JsonValue& value) {
    std::optional<double> weight;
    if (value.is_number()) {
        weight = value.as_f64();
    } else if (value.is_string()) {
        weight = parse_f64(value.as_string());
    }
    // Weights that are not finite ("inf", "1e999", "nan") are dropped like those of 0 or less:
    // an infinite one would make every total infinite and every text classify alike.
    if (!weight || !(*weight > 0.0) || !std::isfinite(*weight)) return std::nullopt;
    return weight;
}

// The top-level object, a repeated name keeping its last value.
JsonValue::Object read_library_object(std::string_view text) {
    JsonReader reader(text);
    JsonValue::Object members;
    reader.read_map("a map", [&](JsonReader::Map& map) {
        std::string_view key;
        while (map.next_key(key)) {
            // The key is only a view, so it is copied before the reader goes on to the value.
            std::string name(key);
            map.value();
            // The later value replaces the earlier one whole: of {"gcc": {"a": 1}, "gcc": {"b":
            // 2}} only feature b remains.
            members.insert_or_assign(std::move(name), JsonValue::read(reader));
        }
    });
    reader.finish();
    return members;
}

}  // namespace

FeatureLibError::FeatureLibError(Kind kind, const std::string& detail)
    : std::runtime_error(feature_lib_error_text(kind, detail)), kind_(kind) {}

std::filesystem::path feature_library_path() {
    // An unset or blank variable falls through to the default. Any other value wins even if no
    // such file exists, which then loads as an empty library.
    if (const std::optional<std::string> value = env_utf8("BV_CC_FEATURE_LIB"); value && !is_blank(*value)) {
        return std::filesystem::path(*value);
    }
    return config_dir() / "classifier_features.json";
}

FeatureLibrary load_feature_library(const std::filesystem::path& path) {
    // The library is optional: a missing file gives an empty one, and merging that leaves the
    // model as it was.
    if (!path_exists(path)) return {};
    std::string text;
    try {
        text = read_utf8_file(path);
    } catch (const FileReadError& err) {
        throw FeatureLibError(FeatureLibError::Kind::Io, err.what());
    }
    JsonValue::Object members;
    try {
        members = read_library_object(text);
    } catch (const JsonError& err) {
        throw FeatureLibError(FeatureLibError::Kind::Json, err.what());
    }
    FeatureLibrary library;
    for (const auto& [name, value] : members) {
        // Stricter than for a single weight: one category whose value is not an object fails the
        // whole load, and the categories read before it are discarded.
        if (!value.is_object()) {
            throw FeatureLibError(FeatureLibError::Kind::Json, fmt::format("类别 '{}' 的值不是对象", name));
        }
        // Creates the category's entry even if every weight in it is then dropped;
        // merge_into_model passes over such empty entries.
        std::map<std::string, double>& features = library[name];
        for (const auto& [feature, raw] : value.as_object()) {
            if (const std::optional<double> weight = feature_weight(raw)) features[feature] = *weight;
        }
    }
    return library;
}

void merge_into_model(ClassifierModel& model, const FeatureLibrary& library) {
    DiagSpan span{kTarget, "merge_into_model", DiagLevel::Debug};
    for (const auto& [name, features] : library) {
        const ContentCategory category = category_from_name(name);
        // An unknown name comes back as generic_text, whose name differs from it, so its features
        // are skipped instead of being added to generic_text. A library entry really called
        // "generic_text" passes.
        if (category_name(category) != name) continue;
        std::vector<std::pair<std::string, double>> pairs;
        for (const auto& [feature, weight] : features) {
            // Always true for a library from load_feature_library. One built in another way must
            // keep infinite weights out itself, as this test turns away only NaN and values of 0
            // or less.
            if (weight > 0.0) pairs.emplace_back(feature, weight);
        }
        if (!pairs.empty()) model.append_features(category, std::move(pairs));
    }
}

}  // namespace brevora
