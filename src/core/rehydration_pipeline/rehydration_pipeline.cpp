#include "core/rehydration_pipeline/rehydration_pipeline.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <limits>
#include <optional>
#include <utility>

#include "core/dictionary_engine/expansion_limit.hpp"
#include "core/dictionary_engine/reference_expansion.hpp"
#include "core/rehydration_pipeline/ai_line_filter.hpp"
#include "core/rehydration_pipeline/fuzzy_duplicate.hpp"
#include "core/rehydration_pipeline/leftover_reference.hpp"
#include "core/rehydration_pipeline/pipeline_tag.hpp"
#include "core/utils/diagnostics.hpp"

namespace brevora {

namespace {

constexpr std::string_view kTarget = "brevora::core::rehydration_pipeline::methods";
constexpr std::size_t kJsonGrowthFactor = 64;
constexpr std::size_t kLimitHeadroom = std::size_t{1} << 20;

std::string expand(const Dictionary& dictionary, std::string_view text, bool ai_mode) {
    return ai_mode ? expand_references_ai_mode(dictionary, text) : expand_references(dictionary, text);
}

// Runs `body` with `limit` active on the thread and reports an exceeded limit as a
// RehydrationError.
template <class Body>
std::string within_limit(std::size_t limit, Body&& body) {
    const ExpansionLimitScope scope(limit);
    try {
        return body();
    } catch (const ExpansionLimitExceeded& exceeded) {
        throw RehydrationError(RehydrationError::Kind::ExpansionLimit, fmt::format("{}", exceeded.limit()));
    }
}

}  // namespace

std::size_t rehydration_expansion_limit(std::size_t json_length) noexcept {
    constexpr std::size_t kMax = std::numeric_limits<std::size_t>::max();
    if (json_length > (kMax - kLimitHeadroom) / kJsonGrowthFactor) return kMax;
    return json_length * kJsonGrowthFactor + kLimitHeadroom;
}

RehydrationPipeline::RehydrationPipeline(Dictionary dictionary, PluginList plugins, bool allow_unresolved,
                                         std::size_t expansion_limit)
    : plugins_(std::move(plugins)),
      dictionary_(std::move(dictionary)),
      allow_unresolved_(allow_unresolved),
      expansion_limit_(expansion_limit) {
    std::stable_sort(plugins_.begin(), plugins_.end(),
                     [](const auto& a, const auto& b) { return a->priority() < b->priority(); });
}

std::string RehydrationPipeline::run(const CompressionOutput& output) const { return rehydrate(output, false); }

std::string RehydrationPipeline::rehydrate(const CompressionOutput& output, bool ai_mode) const {
    DiagSpan span{kTarget, "rehydrate"};
    return within_limit(expansion_limit_, [&] { return restore(output, ai_mode); });
}

std::string RehydrationPipeline::join_tokens(const std::vector<Token>& tokens, bool ai_mode) const {
    return within_limit(expansion_limit_, [&] { return join_within_limit(tokens, ai_mode); });
}

std::string RehydrationPipeline::join_within_limit(const std::vector<Token>& tokens, bool ai_mode) const {
    std::string joined;
    for (const Token& token : tokens) {
        if (token.kind != Token::Kind::DictRef) {
            append_within(joined, token.text, expansion_limit_);
            continue;
        }
        const std::string expansion = expand(dictionary_, token.text, ai_mode);
        if (!allow_unresolved_) {
            if (const auto leftover = find_leftover_reference(expansion, ai_mode)) {
                throw RehydrationError(RehydrationError::Kind::DictResolutionFailed, *leftover);
            }
        }
        append_within(joined, expansion, expansion_limit_);
    }
    return joined;
}

std::string RehydrationPipeline::restore(const CompressionOutput& output, bool ai_mode) const {
    std::string text = join_within_limit(output.tokens, ai_mode);
    for (const auto& plugin : plugins_) {
        text = plugin->decompress(text, dictionary_);
        check_expansion_size(text.size(), expansion_limit_);
    }
    text = restore_pipeline_tags(std::move(text));
    check_expansion_size(text.size(), expansion_limit_);
    text = expand(dictionary_, text, ai_mode);
    if (text.find(kFuzzyDuplicateMarker) != std::string::npos) {
        text = rebuild_fuzzy_duplicates(text, dictionary_, ai_mode);
    }
    if (ai_mode) {
        text = filter_ai_lines(text);
        if (const auto& base = output.metadata.base_timestamp) {
            text.insert(0, fmt::format("Note: [T+Xms] are relative to Base Timestamp {}\n\n", *base));
        }
        check_expansion_size(text.size(), expansion_limit_);
    }
    if (!allow_unresolved_) {
        if (const auto leftover = find_leftover_reference(text, ai_mode)) {
            throw RehydrationError(RehydrationError::Kind::UnknownToken, *leftover);
        }
    }
    return text;
}

}  // namespace brevora
