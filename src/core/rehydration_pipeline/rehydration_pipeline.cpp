#include "core/rehydration_pipeline/rehydration_pipeline.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <deque>
#include <limits>
#include <optional>
#include <utility>

#include "core/dictionary_engine/expansion_limit.hpp"
#include "core/dictionary_engine/reference_expander.hpp"
#include "core/dictionary_engine/reference_expansion.hpp"
#include "core/plugin_dispatcher/plugin_registry.hpp"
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

std::vector<TokenView> views_of(const std::vector<Token>& tokens) {
    std::vector<TokenView> views;
    views.reserve(tokens.size());
    for (const Token& token : tokens) views.push_back(TokenView::of(token));
    return views;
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
    for (const auto& plugin : plugins_) keeps_text_.push_back(decompress_keeps_text(*plugin));
}

std::string RehydrationPipeline::run(const CompressionOutput& output) const { return rehydrate(output, false); }

std::string RehydrationPipeline::run(const CompressionRecordView& record) const {
    DiagSpan span{kTarget, "rehydrate"};
    return within_limit(expansion_limit_, [&] { return restore(record.tokens, record.metadata, false); });
}

std::string RehydrationPipeline::rehydrate(const CompressionOutput& output, bool ai_mode) const {
    DiagSpan span{kTarget, "rehydrate"};
    const std::vector<TokenView> tokens = views_of(output.tokens);
    return within_limit(expansion_limit_, [&] { return restore(tokens, output.metadata, ai_mode); });
}

std::string RehydrationPipeline::join_tokens(const std::vector<Token>& tokens, bool ai_mode) const {
    const std::vector<TokenView> views = views_of(tokens);
    return within_limit(expansion_limit_, [&] {
        ReferenceExpander expander(dictionary_);
        return join_within_limit(views, ai_mode, expander);
    });
}

std::string RehydrationPipeline::join_within_limit(std::span<const TokenView> tokens, bool ai_mode,
                                                   ReferenceExpander& expander) const {
    std::string joined;
    if (allow_unresolved_ && !ai_mode) {
        // Every expansion is found once, then the text is written in one go at its final size.
        std::vector<std::string_view> expansions;
        std::deque<std::string> built;  // expansions of tokens that are not one plain reference
        std::size_t size = 0;
        for (const TokenView& token : tokens) {
            if (token.kind != Token::Kind::DictRef) {
                size += token.text.size();
                continue;
            }
            std::optional<std::string_view> expansion = expander.single_reference_expansion(token.text);
            if (!expansion) expansion = built.emplace_back(expander.expand(std::string(token.text)));
            expansions.push_back(*expansion);
            size += expansion->size();
        }
        check_expansion_size(size, expansion_limit_);
        joined.reserve(size);
        auto expansion = expansions.begin();
        for (const TokenView& token : tokens) joined += token.kind == Token::Kind::DictRef ? *expansion++ : token.text;
        return joined;
    }
    for (const TokenView& token : tokens) {
        if (token.kind != Token::Kind::DictRef) {
            append_within(joined, token.text, expansion_limit_);
            continue;
        }
        const std::string expansion = ai_mode ? expand_references_ai_mode(dictionary_, token.text)
                                              : expander.expand(std::string(token.text));
        if (!allow_unresolved_) {
            if (const auto leftover = find_leftover_reference(expansion, ai_mode)) {
                throw RehydrationError(RehydrationError::Kind::DictResolutionFailed, *leftover);
            }
        }
        append_within(joined, expansion, expansion_limit_);
    }
    return joined;
}

std::string RehydrationPipeline::restore(std::span<const TokenView> tokens, const CompressionMetadata& metadata,
                                         bool ai_mode) const {
    ReferenceExpander expander(dictionary_);
    const ReferenceIndexScope lent(expander);
    std::string text = join_within_limit(tokens, ai_mode, expander);
    for (std::size_t i = 0; i < plugins_.size(); ++i) {
        // Skipped where its decompress would hand back the text as given.
        if (keeps_text_[i] || !plugins_[i]->decompress_may_change(text, dictionary_)) continue;
        text = plugins_[i]->decompress(text, dictionary_);
        check_expansion_size(text.size(), expansion_limit_);
    }
    text = restore_pipeline_tags(std::move(text));
    check_expansion_size(text.size(), expansion_limit_);
    text = ai_mode ? expand_references_ai_mode(dictionary_, text) : expander.expand(std::move(text));
    if (holds_fuzzy_duplicates(text)) {
        text = rebuild_fuzzy_duplicates(text, dictionary_, ai_mode);
    }
    if (ai_mode) {
        text = filter_ai_lines(text);
        if (const auto& base = metadata.base_timestamp) {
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
