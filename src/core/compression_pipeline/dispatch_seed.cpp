/*
 * Chooses which plugin a whole document goes to first, and builds the header text of a peeled one.
 * For the seed, seed_sample cuts and cleans the leading bytes, then document_dispatch_seed
 * classifies them and maps the category to a plugin name. two_tier_header is independent of that
 * path.
 */
#include "core/compression_pipeline/dispatch_seed.hpp"

#include "core/content_analyzer/content_analyzer.hpp"
#include "core/stream_reader/stream_line.hpp"
#include "core/utils/diagnostics.hpp"
#include "core/utils/utf8.hpp"

namespace brevora {

std::optional<std::string_view> seed_plugin_for_category(ContentCategory category) noexcept {
    const auto plugins = category_plugins(category);
    // The emptiness test must precede front(), which is undefined on an empty list; generic_text
    // gets no seed even if plugins are listed for it.
    if (category == ContentCategory::generic_text || plugins.empty()) return std::nullopt;
    return plugins.front();
}

std::string seed_sample(std::string_view input) {
    // Reading lines changes no byte before the first "\r": without one, the leading bytes are the sample.
    const std::string_view head = input.substr(0, kSeedSampleBytes);
    // The cut may split a multi-byte character, so the lossy conversion comes after it.
    if (head.find('\r') == std::string_view::npos) return to_utf8_lossy(head);
    // A CR LF takes two bytes of the input and one of its content.
    return to_utf8_lossy(text_of_lines(input.substr(0, 2 * kSeedSampleBytes), kSeedSampleBytes));
}

std::optional<std::string_view> document_dispatch_seed(std::string_view text, ClassificationMemo* memo) {
    DiagSpan span{"brevora::core::compression_pipeline::methods", "document_dispatch_seed", DiagLevel::Debug};
    const std::optional<ContentCategory> category = document_category(text, memo);
    if (!category) return std::nullopt;
    return seed_plugin_for_category(*category);
}

std::string two_tier_header(std::string_view document, std::string_view envelope) {
    std::string header;
    header.reserve(document.size() / 2 + 64);
    if (!envelope.empty()) {
        header += envelope;
        // Envelopes "x" and "x\n" both give "x\n".
        if (!envelope.ends_with('\n')) header += '\n';
        return header;
    }
    std::string_view first_line = document.substr(0, document.find('\n'));
    // Only a CR before a newline is dropped: "a\r\nb" gives "a\n", but a lone "a\r" gives "a\r\n".
    if (document.find('\n') != std::string_view::npos && first_line.ends_with('\r')) first_line.remove_suffix(1);
    header += first_line;
    header += '\n';
    return header;
}

}  // namespace brevora
