#include "core/compression_pipeline/token_accounting.hpp"

namespace brevora {

namespace {

constexpr std::uint64_t kMarkerOverheadBytes = 4;
constexpr std::uint64_t kBytesPerModelToken = 4;

}  // namespace

std::uint64_t accounted_bytes(const Token& token) noexcept {
    if (token.kind == Token::Kind::Marker) return token.text.size() + kMarkerOverheadBytes;
    return token.text.size();
}

std::uint64_t accounted_model_tokens(const Token& token) noexcept {
    switch (token.kind) {
        case Token::Kind::Text: return token.text.size() / kBytesPerModelToken;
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

}  // namespace brevora
