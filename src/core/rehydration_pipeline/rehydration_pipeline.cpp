#include "core/rehydration_pipeline/rehydration_pipeline.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <deque>
#include <limits>
#include <optional>
#include <unordered_set>
#include <utility>

#include "core/dictionary_engine/expansion_limit.hpp"
#include "core/dictionary_engine/reference_expander.hpp"
#include "core/dictionary_engine/reference_expansion.hpp"
#include "core/rehydration_pipeline/ai_line_filter.hpp"
#include "core/rehydration_pipeline/fuzzy_duplicate.hpp"
#include "core/rehydration_pipeline/leftover_reference.hpp"
#include "core/rehydration_pipeline/pipeline_tag.hpp"
#include "core/utils/diagnostics.hpp"
#include "core/utils/free_memory.hpp"
#include "core/utils/numbers.hpp"
#include "core/utils/pass_buffer.hpp"
#include "core/utils/text_pieces.hpp"
#include "core/utils/thread_pool.hpp"

namespace brevora {

namespace {

constexpr std::string_view kTarget = "brevora::core::rehydration_pipeline::methods";
constexpr std::size_t kJsonGrowthFactor = 64;
constexpr std::size_t kLimitHeadroom = std::size_t{1} << 20;
// A restored text may be somewhat longer than the text the record was made from (a redacted value
// comes back as a marker longer than itself, a plugin lays its lines out anew): the size a record
// states is allowed an eighth more. The records of the most repetitive texts restore to a few
// hundred times their length; what a record states is believed up to 2^14 times its length, so
// that a small one cannot claim terabytes.
constexpr std::size_t kStatedSizeMarginDivisor = 8;
constexpr std::size_t kMostStatedGrowthFactor = std::size_t{1} << 14;
// Records of this many tokens or more have their references looked up side by side on the pool.
constexpr std::size_t kParallelJoinTokens = std::size_t{1} << 16;
// Texts from this size on have their skip checks run on line pieces of about kCheckPieceBytes,
// side by side on the pool, or one after the other on one CPU.
constexpr std::size_t kParallelCheckBytes = std::size_t{4} << 20;
constexpr std::size_t kCheckPieceBytes = std::size_t{256} << 10;
// A joined text from this size on has the heap's free memory given back once its tokens are freed.
constexpr std::size_t kTrimAfterJoinBytes = std::size_t{1} << 20;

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

// For joined_parts over a record's tokens: the texts the record wrote out for itself are read
// for the last time when joined, so each gives back its pages once copied.
std::function<void(std::size_t)> released_once_copied(const CompressionRecordView& record) {
    auto own = std::make_shared<std::unordered_set<const char*>>();
    for (const std::unique_ptr<UnescapedTexts>& texts : record.unescaped) {
        for (const std::string& text : texts->long_texts) own->insert(text.data());
    }
    if (own->empty()) return {};
    return [&record, own](std::size_t i) {
        const std::string_view text = record.tokens[i].text;
        if (record.tokens[i].kind != Token::Kind::DictRef && own->contains(text.data())) {
            ReadPagesRelease(text).read_before(text.size());
        }
    };
}

std::vector<TokenView> views_of(const std::vector<Token>& tokens) {
    std::vector<TokenView> views;
    views.reserve(tokens.size());
    for (const Token& token : tokens) views.push_back(TokenView::of(token));
    return views;
}

// Fills `texts` with each token's restored text where it needs no reading of the expander's
// own: a token's text, or the value of a reference to one without references (looked up side by
// side on the pool for many tokens). Returns the other tokens' indices, in order.
std::vector<std::size_t> plain_token_texts(std::span<const TokenView> tokens, const ReferenceExpander& expander,
                                           std::vector<std::string_view>& texts) {
    auto fill = [&](std::pair<std::size_t, std::size_t> range) {
        std::vector<std::size_t> pending;
        for (std::size_t i = range.first; i < range.second; ++i) {
            const TokenView& token = tokens[i];
            if (token.kind != Token::Kind::DictRef) {
                texts[i] = token.text;
            } else if (const std::optional<std::string_view> value = expander.plain_single_reference(token.text)) {
                texts[i] = *value;
            } else {
                pending.push_back(i);
            }
        }
        return pending;
    };
    const std::size_t workers = tokens.size() >= kParallelJoinTokens ? ThreadPool::global_thread_count() : 1;
    if (workers < 2) return fill({0, tokens.size()});
    std::vector<std::pair<std::size_t, std::size_t>> ranges;
    const std::size_t count = workers * ThreadPool::kTasksPerWorker;
    for (std::size_t k = 0; k < count; ++k) ranges.emplace_back(tokens.size() * k / count, tokens.size() * (k + 1) / count);
    std::vector<std::size_t> pending;
    for (const std::vector<std::size_t>& part : ThreadPool::global().map(ranges, fill)) {
        pending.insert(pending.end(), part.begin(), part.end());
    }
    return pending;
}

}  // namespace

std::size_t rehydration_expansion_limit(std::size_t json_length, std::uint64_t original_size) noexcept {
    const std::uint64_t by_json = saturating_add(saturating_product(json_length, kJsonGrowthFactor), kLimitHeadroom);
    const std::uint64_t by_stated_size =
        saturating_add(saturating_add(original_size, original_size / kStatedSizeMarginDivisor), kLimitHeadroom);
    const std::uint64_t limit =
        std::max(by_json, std::min(by_stated_size, saturating_product(json_length, kMostStatedGrowthFactor)));
    return static_cast<std::size_t>(std::min<std::uint64_t>(limit, std::numeric_limits<std::size_t>::max()));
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

std::string RehydrationPipeline::run(CompressionRecordView&& record) const {
    DiagSpan span{kTarget, "rehydrate"};
    return within_limit(expansion_limit_, [&] {
        const auto join = [&](ReferenceExpander& expander) {
            // A text written out on its own when read is the joined text already.
            std::optional<std::string> text = record.take_sole_text();
            if (text) {
                check_expansion_size(text->size(), expansion_limit_);
            } else {
                text = join_within_limit(record.tokens, false, expander, released_once_copied(record));
            }
            std::vector<TokenView>().swap(record.tokens);
            record.unescaped.clear();
            record.source.reset();
            // What the tokens took is freed but may stay with the heap, while the passes to come
            // may hold a large text and its replacement side by side.
            if (text->size() >= kTrimAfterJoinBytes) release_free_memory();
            return std::move(*text);
        };
        return restore(join, record.metadata, false);
    });
}

std::string RehydrationPipeline::rehydrate(const CompressionOutput& output, bool ai_mode) const {
    DiagSpan span{kTarget, "rehydrate"};
    const std::vector<TokenView> tokens = views_of(output.tokens);
    return within_limit(expansion_limit_, [&] {
        return restore([&](ReferenceExpander& expander) { return join_within_limit(tokens, ai_mode, expander); },
                       output.metadata, ai_mode);
    });
}

std::string RehydrationPipeline::join_tokens(const std::vector<Token>& tokens, bool ai_mode) const {
    const std::vector<TokenView> views = views_of(tokens);
    return within_limit(expansion_limit_, [&] {
        ReferenceExpander expander(dictionary_);
        return join_within_limit(views, ai_mode, expander);
    });
}

std::string RehydrationPipeline::join_within_limit(std::span<const TokenView> tokens, bool ai_mode,
                                                   ReferenceExpander& expander,
                                                   const std::function<void(std::size_t)>& copied) const {
    std::string joined;
    if (allow_unresolved_ && !ai_mode) {
        // Every token's text is found once, then the text is written in one go at its final size.
        std::vector<std::string_view> texts(tokens.size());
        std::deque<std::string> built;  // expansions of tokens that are not one plain reference
        for (const std::size_t i : plain_token_texts(tokens, expander, texts)) {
            std::optional<std::string_view> expansion = expander.single_reference_expansion(tokens[i].text);
            if (!expansion) expansion = built.emplace_back(expander.expand(std::string(tokens[i].text)));
            texts[i] = *expansion;
        }
        std::size_t size = 0;
        for (const std::string_view text : texts) size += text.size();
        check_expansion_size(size, expansion_limit_);
        // A large text's buffer passes on to later passes, whose results are mostly a little
        // longer (pages never written cost nothing).
        return joined_parts(texts, size, size >= kPassBufferMinBytes ? size + size / 4 : size, copied);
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

bool RehydrationPipeline::may_change(std::size_t i, std::string_view text) const {
    return !keeps_text_[i] && plugins_[i]->decompress_may_change(text, dictionary_);
}

std::size_t RehydrationPipeline::next_changing_pass(std::string_view text, std::size_t from) const {
    if (from >= plugins_.size() || text.size() < kParallelCheckBytes) {
        for (std::size_t i = from; i < plugins_.size(); ++i) {
            if (may_change(i, text)) return i;
        }
        return plugins_.size();
    }
    const std::vector<std::string_view> pieces = line_pieces(text, text.size() / kCheckPieceBytes + 1);
    if (ThreadPool::global_thread_count() < 2) return first_change_in_pieces_in_order(pieces, from);
    // A text of few long lines gives too few pieces to keep the workers busy.
    if (pieces.size() < ThreadPool::global_thread_count()) return first_change_in_windows(text, from);
    return first_change_in_pieces(pieces, from);
}

std::size_t RehydrationPipeline::first_change_in_pieces_in_order(std::span<const std::string_view> pieces,
                                                                 std::size_t from) const {
    // Each piece stays in the cache while every check reads it, where checking the whole text
    // plugin by plugin would bring it from memory once per plugin.
    std::size_t first = plugins_.size();
    for (const std::string_view piece : pieces) {
        if (first == from) break;
        for (std::size_t i = from; i < first; ++i) {
            if (may_change(i, piece)) {
                first = i;
                break;
            }
        }
    }
    return first;
}

std::size_t RehydrationPipeline::first_change_in_windows(std::string_view text, std::size_t from) const {
    // Windows of as many plugins as the pool has workers, taken in order: the first plugin that
    // answers yes is the next pass.
    ThreadPool& pool = ThreadPool::global();
    std::vector<std::size_t> window;
    for (std::size_t i = from; i < plugins_.size();) {
        window.clear();
        for (; i < plugins_.size() && window.size() < pool.thread_count(); ++i) {
            if (!keeps_text_[i]) window.push_back(i);
        }
        const std::vector<bool> changes = pool.map(window, [&](std::size_t k) { return may_change(k, text); });
        for (std::size_t k = 0; k < window.size(); ++k) {
            if (changes[k]) return window[k];
        }
    }
    return plugins_.size();
}

std::size_t RehydrationPipeline::first_change_in_pieces(std::span<const std::string_view> pieces,
                                                        std::size_t from) const {
    // A check answers for a text as for its line pieces together: each piece, small enough to stay
    // in a core's cache, goes through the checks in order up to the first plugin that it or another
    // piece found a change for. The earliest such plugin is the next pass.
    std::atomic<std::size_t> first{plugins_.size()};
    ThreadPool::global().map(pieces, [&](std::string_view piece) {
        for (std::size_t i = from; i < first.load(std::memory_order_relaxed); ++i) {
            if (!may_change(i, piece)) continue;
            std::size_t seen = first.load(std::memory_order_relaxed);
            while (i < seen && !first.compare_exchange_weak(seen, i, std::memory_order_relaxed)) {
            }
            break;
        }
        return true;
    });
    return first.load();
}

std::string RehydrationPipeline::restore(const std::function<std::string(ReferenceExpander&)>& join,
                                         const CompressionMetadata& metadata, bool ai_mode) const {
    ReferenceExpander expander(dictionary_);
    const ReferenceIndexScope lent(expander);
    std::string text;
    {
        PassBufferScope buffers;  // the spare is freed once the passes are done
        text = join(expander);
        // A plugin whose decompress would hand back the text as given is skipped.
        for (std::size_t i = next_changing_pass(text, 0); i < plugins_.size(); i = next_changing_pass(text, i + 1)) {
            buffers.read_last(text);
            std::string restored = plugins_[i]->decompress(text, dictionary_);
            buffers.give_back(std::move(text));
            text = std::move(restored);
            check_expansion_size(text.size(), expansion_limit_);
        }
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
