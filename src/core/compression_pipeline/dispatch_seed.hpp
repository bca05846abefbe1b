#pragma once
// Whole-document decisions taken before slice-by-slice work: the plugin a long document's
// category suggests (the dispatch seed), and the header of a peeled short document.

#include <optional>
#include <string>
#include <string_view>

#include "core/content_analyzer/content_category.hpp"

namespace brevora {

class ClassificationMemo;

// Documents of at least this many bytes get a dispatch seed; shorter ones take the short body.
inline constexpr std::size_t kShortInputLimit = 2048;
// The seed is chosen from at most this many leading bytes.
inline constexpr std::size_t kSeedSampleBytes = 65536;

// The plugin a category's documents go to first; nothing for generic_text.
std::optional<std::string_view> seed_plugin_for_category(ContentCategory category) noexcept;

// The leading bytes of an input that its seed is chosen from: the first kSeedSampleBytes of its
// lines as read (text_of_lines), invalid UTF-8 replaced.
std::string seed_sample(std::string_view input);

// The seed for a document from its leading bytes (invalid UTF-8 already replaced); the
// classifier's answer goes into the call's memo when there is one.
std::optional<std::string_view> document_dispatch_seed(std::string_view text, ClassificationMemo* memo = nullptr);

// The text that precedes a peeled document's inner tokens: the envelope ended by "\n", or,
// for an empty envelope, the document's first line (without CR LF) and "\n".
std::string two_tier_header(std::string_view document, std::string_view envelope);

}  // namespace brevora
