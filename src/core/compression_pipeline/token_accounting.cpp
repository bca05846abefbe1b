/*
 * Turns tokens into byte and model-token counts and derives a record's size figures from them.
 * account_tokens sums both costs in one pass and hands the sums to account_sizes, which does the
 * writing to the metadata, so callers that already hold the sums get the same figures. Savings and
 * ratios are computed from the fields set just before them, so the order of those assignments
 * matters.
 */
#include "core/compression_pipeline/token_accounting.hpp"

namespace brevora {

namespace {

constexpr std::uint64_t kMarkerOverheadBytes = 4;
constexpr std::uint64_t kBytesPerModelToken = 4;

float ratio(std::uint64_t numerator, std::uint64_t denominator) noexcept {
    if (denominator == 0) return 1.0f;
    return static_cast<float>(numerator) / static_cast<float>(denominator);
}

}  // namespace

std::uint64_t accounted_bytes(const Token& token) noexcept {
    if (token.kind == Token::Kind::Marker) return token.text.size() + kMarkerOverheadBytes;
    return token.text.size();
}

std::uint64_t text_model_tokens(std::uint64_t bytes) noexcept { return bytes / kBytesPerModelToken; }

std::uint64_t accounted_model_tokens(const Token& token) noexcept {
    switch (token.kind) {
        // The division rounds down per token, so the count depends on how texts are split: two
        // texts of 3 bytes count 0 each, but 1 once merged into 6 bytes.
        case Token::Kind::Text: return text_model_tokens(token.text.size());
        case Token::Kind::DictRef: return 1;
        case Token::Kind::Marker: return 2;
    }
    return 0;
}

std::uint64_t accounted_bytes(std::span<const Token> tokens) noexcept {
    std::uint64_t total = 0;
    for (const Token& token : tokens) total += accounted_bytes(token);
    return total;
}

void account_tokens(CompressionMetadata& meta, std::span<const Token> tokens, std::uint64_t original_size) noexcept {
    std::uint64_t compressed_size = 0;
    std::uint64_t compressed_tokens = 0;
    for (const Token& token : tokens) {
        compressed_size += accounted_bytes(token);
        compressed_tokens += accounted_model_tokens(token);
    }
    account_sizes(meta, compressed_size, compressed_tokens, original_size);
}

void account_sizes(CompressionMetadata& meta, std::uint64_t compressed_size, std::uint64_t compressed_tokens,
                   std::uint64_t original_size) noexcept {
    meta.compressed_size = compressed_size;
    meta.compressed_tokens = compressed_tokens;
    meta.original_size = original_size;
    meta.original_tokens = original_size / kBytesPerModelToken;
    // The counts are unsigned: with 10 original and 12 compressed tokens a bare subtraction would
    // wrap to a huge number, so growth is reported as 0 savings.
    meta.token_savings =
        meta.original_tokens > meta.compressed_tokens ? meta.original_tokens - meta.compressed_tokens : 0;
    meta.compression_ratio = ratio(meta.compressed_size, meta.original_size);
    meta.token_ratio = ratio(meta.compressed_tokens, meta.original_tokens);
}

}  // namespace brevora
