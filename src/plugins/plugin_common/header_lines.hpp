// The header lines that the document plugins put before their rewritten documents ("$JSON|",
// "$YAML|\n", "$TOML|\n"), taken off again wherever a line begins with one.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/output_record/compression_output.hpp"

namespace brevora {

// The text without every occurrence of `header` that starts a line (at the start of the text
// or right after a "\n"); nothing when no line starts with it.
std::optional<std::string> remove_header_lines(std::string_view text, std::string_view header);

// Whether a line starts with `header`: remove_header_lines gives nothing when not.
bool holds_header_line(std::string_view text, std::string_view header) noexcept;

// The decompress of a document plugin whose documents hold macro and path references: the text
// without its header lines, those references expanded (rehydrate_macro_path_placeholders); the
// text as given when no line starts with the header.
std::string restore_headed_documents(std::string_view text, std::string_view header, const Dictionary& dictionary);

}  // namespace brevora
