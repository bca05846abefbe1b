#pragma once
// How tokens are counted in the metadata and by the two-tier peel: bytes (a marker costs its value
// plus 4) and estimated model tokens (a quarter of a text's bytes, 1 per reference, 2 per marker).

#include <cstdint>
#include <span>

#include "core/output_record/compression_output.hpp"

namespace brevora {

std::uint64_t accounted_bytes(const Token& token) noexcept;
std::uint64_t accounted_model_tokens(const Token& token) noexcept;
// The model tokens of a Text token of `bytes` bytes.
std::uint64_t text_model_tokens(std::uint64_t bytes) noexcept;

// The sum of accounted_bytes over the tokens.
std::uint64_t accounted_bytes(std::span<const Token> tokens) noexcept;

// Fills the size and token figures of `meta` (sizes, model tokens, savings and both ratios,
// 1.0 over a zero) for tokens made from `original_size` input bytes; other fields stay.
void account_tokens(CompressionMetadata& meta, std::span<const Token> tokens, std::uint64_t original_size) noexcept;
// The same from the sums over the tokens already made.
void account_sizes(CompressionMetadata& meta, std::uint64_t compressed_size, std::uint64_t compressed_tokens,
                   std::uint64_t original_size) noexcept;

}  // namespace brevora
