// Says what kind of developer-tool output a text is, cheapest test first: a TOML/INI shape test
// (slices only), fixed line rules, then the content classifier.
#pragma once

#include <optional>
#include <span>
#include <string_view>

#include "core/content_analyzer/classification_memo.hpp"
#include "core/content_analyzer/content_category.hpp"
#include "core/text_slicer/slice.hpp"

namespace brevora {

// A classifier answer counts only with at least this probability.
inline constexpr float kMinClassifierProbability = 0.4f;

// dotnet for a "dotnet test " or "Test run for ... .dll" line among the first 10 lines, else
// cargo for an "error[E...]:" line among the first 12, else nothing.
std::optional<ContentCategory> rule_based_category(std::string_view text);

// Whether the first 40 lines hold at least 3 key lines, or a section header and a key line.
bool looks_like_toml_ini(std::string_view text);

// The functions that classify take the call's memo of answers, when it has one.

// The rules' category, else the classifier's when it is sure enough and not generic_text.
std::optional<ContentCategory> document_category(std::string_view text, ClassificationMemo* memo = nullptr);

// The document's category when it is a log envelope: syslog, ci_log or cloud_log.
std::optional<ContentCategory> document_skin(std::string_view text, ClassificationMemo* memo = nullptr);

// The plugins to try first for a slice: "toml_ini" for TOML/INI shapes, else the candidates of
// its text's category, else none. A view of constant data.
std::span<const std::string_view> candidate_plugins_for_slice(const Slice& slice, ClassificationMemo* memo = nullptr);

// Whether `name` can be among the candidates of any slice.
bool may_be_slice_candidate(std::string_view name) noexcept;

}  // namespace brevora
