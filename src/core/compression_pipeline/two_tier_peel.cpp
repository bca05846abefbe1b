// The two-tier peel of short wrapped documents: the envelope's plugin splits the document, and
// the inner document is compressed on its own when that makes the whole smaller.
#include <utility>

#include "core/compression_pipeline/compression_pipeline.hpp"
#include "core/compression_pipeline/dispatch_seed.hpp"
#include "core/compression_pipeline/envelope_unwrapping.hpp"
#include "core/compression_pipeline/slice_dispatch.hpp"
#include "core/compression_pipeline/token_accounting.hpp"
#include "core/content_analyzer/content_analyzer.hpp"
#include "core/redaction/secret_lines.hpp"
#include "core/redaction/redaction_rules.hpp"
#include "core/utils/diagnostics.hpp"

namespace brevora {

namespace {

constexpr std::string_view kTarget = "brevora::core::compression_pipeline::methods";

}  // namespace

std::optional<std::vector<Token>> CompressionPipeline::try_two_tier_compress(std::string_view text,
                                                                             DispatchStats& stats,
                                                                             const WholeInput& whole) {
    DiagSpan span{kTarget, "try_two_tier_compress", DiagLevel::Debug};
    const std::optional<ContentCategory> skin = document_skin(text, &classifications_);
    if (!skin) return std::nullopt;
    const std::optional<std::string_view> name = seed_plugin_for_category(*skin);
    const Plugin* plugin = name ? dispatcher_.find_plugin(*name) : nullptr;
    if (plugin == nullptr) return std::nullopt;
    // A name whose value stands on a later line, or a private key's BEGIN line and the key lines
    // after it, would be parted between the envelope and the inner document, each redacted on its
    // own: such a text is compressed whole.
    const RedactionRules* rules = dispatcher_.redaction_rules();
    if (rules != nullptr && holds_secret_line_groups(text)) return std::nullopt;
    // A plugin reads the envelope without its terminal escapes, and an escape glued to a secret
    // may hide it there ("AKIA…\x1b[0mOK" reads "AKIA…OK"): such a text is redacted in all its
    // forms before it is parted.
    std::string redacted;
    if (rules != nullptr && text.find('\x1b') != std::string_view::npos) {
        redacted = redact_text(*rules, text);
        text = redacted;
    }
    std::optional<std::pair<std::string, std::string>> peeled = plugin->peel_document(text);
    if (!peeled) {
        BV_DEBUG(kTarget, "two-tier peel_miss: plugin '{}' returned None", *name);
        return std::nullopt;
    }
    std::vector<Token> inner = compress_inner_body(peeled->second, stats, whole);
    std::string header = two_tier_header(text, peeled->first);
    // The envelope reaches the output without a plugin, so it is redacted here.
    if (rules != nullptr) header = redact_text(*rules, header);
    const std::uint64_t size = header.size() + accounted_bytes(inner);
    if (size >= text.size()) return std::nullopt;
    std::vector<Token> tokens;
    tokens.reserve(inner.size() + 1);
    tokens.push_back(Token::make_text(std::move(header)));
    for (Token& token : inner) tokens.push_back(std::move(token));
    return tokens;
}

std::vector<Token> CompressionPipeline::compress_inner_body(std::string_view inner, DispatchStats& stats,
                                                            const WholeInput& whole) {
    DiagSpan span{kTarget, "compress_inner_body", DiagLevel::Debug};
    const std::optional<std::string> unwrapped = unwrap_envelopes(dispatcher_, inner);
    const std::string_view text = unwrapped ? std::string_view(*unwrapped) : inner;
    SliceDispatchRun body(dispatcher_, dict_manager_.get(), config_.dedup, &ts_converter_, std::nullopt,
                          separators_kept(), stats, &classifications_);
    body.see_whole_input(whole);
    std::vector<SlicerItem> items;
    LineIter lines(text);
    while (std::optional<StreamLine> line = lines.next()) {
        items.clear();
        slicer_.push_line(*line, items);
        body.append_items(items);
    }
    std::vector<SlicerItem> last = slicer_.finish();
    body.append_items(last);
    return std::move(body.tokens());
}

}  // namespace brevora
