#pragma once
// The 64-bit identity of a repeated block: SipHash-1-3 with both keys 0 over the block's bytes
// followed by one 0xFF byte; the same in every run and process.

#include <cstdint>
#include <string_view>

namespace brevora {

std::uint64_t block_hash(std::string_view block) noexcept;
// block_hash of the line's text followed by "\n", without the copy that would join them.
std::uint64_t line_block_hash(std::string_view line) noexcept;

}  // namespace brevora
