#pragma once
// decompress of the web log plugin: the token dictionary lines of the aggregated form go, its
// tokens are expanded, and "$W|A|" and "$W|E|" records become access and error lines again.

#include <string>
#include <string_view>

#include "core/output_record/compression_output.hpp"

namespace brevora {

// The text with the plugin's own lines restored; every other byte and line end stays. Each
// aggregated block (from its "$W|SUMMARY|" line to the next one; lines before the first
// belong to the first) expands its tokens with its own dictionary lines, wherever they stand
// in the block, so blocks of several slices keep their numbering apart. A text without "$W|"
// comes back unchanged. Held to the thread's expansion limit.
std::string restore_web_log(std::string_view text, const Dictionary& dictionary);

// Whether the text holds "$W|": restore_web_log hands back any other text unchanged.
bool holds_web_log_lines(std::string_view text) noexcept;

}  // namespace brevora
