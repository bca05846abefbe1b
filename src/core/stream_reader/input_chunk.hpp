#pragma once
// Cutting an input into line-aligned chunks, one per worker thread, 256 KiB to 5 MiB each;
// indented continuation lines stay with the line they continue, and no protected span is cut.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace brevora {

class StreamReader;
struct ProtectedSpans;

// A slice of the reader's text; chunks are contiguous, disjoint and cover the input in order.
struct InputChunk {
    std::string_view text;
    std::uint64_t start_offset = 0;  // byte offset of the chunk in the input
    std::uint64_t first_line = 1;    // 1 + the number of "\n" bytes before the chunk
};

inline constexpr std::uint64_t kMinChunkBytes = 262144;
inline constexpr std::uint64_t kMaxChunkBytes = 5242880;

// The size at which a text of `content` bytes of content is cut for `threads` workers (0 counts
// as 1); a text is cut more than once when this is below `content`.
std::uint64_t chunk_target(std::uint64_t content, std::uint64_t threads) noexcept;

// The chunks for `threads` workers (0 counts as 1); none for an empty text. Without
// `count_lines`, every first_line stays 0, for a caller that counts the lines of the chunks
// itself, on their workers. `content` is the text's content_length where the caller has it, and
// `spans` the text's protected spans (found here when a text cut more than once lacks them).
std::vector<InputChunk> split_into_chunks(const StreamReader& reader, std::uint64_t threads, bool count_lines = true,
                                          std::optional<std::uint64_t> content = std::nullopt,
                                          const ProtectedSpans* spans = nullptr);

}  // namespace brevora
