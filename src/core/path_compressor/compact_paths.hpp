#pragma once
// The shared path pass of the format plugins: file-system paths in a text become dictionary
// references line by line; diff headers, URL bodies and words with "@" or "=" stay as written.

#include <string_view>

#include "core/dictionary_manager/dictionary_manager.hpp"
#include "core/utils/arena.hpp"
#include "core/utils/cow_text.hpp"

namespace brevora {

// Replaces every path candidate of every line by compact_path_with_dictionary's form; a
// candidate that would become a bare reference stays when the character after it would
// continue that reference (may_write_reference_before). When
// no line changes (always without a manager) the result borrows `text` itself and nothing is
// allocated. Otherwise the new text is owned by the result, or, when an arena is given,
// lives in the arena and the result borrows it. Line ends ("\n", "\r\n", none) are kept.
CowText compact_paths_in_text(std::string_view text, DictionaryManager* manager,
                              Arena* arena = nullptr);

// Whether the text holds a "/" or a "\\" (one pass, no per-byte library call).
bool has_path_separator(std::string_view text) noexcept;

// Whether a line holds a path candidate of the pass that is neither the host-and-path part of an
// http(s) URL nor the name of an XML or HTML end tag (right after "<"). Allocates nothing.
bool line_holds_path(std::string_view line);

// The path patterns of the pass and of the plugins read by hand. Whether the text is one they can
// read that way: no "\\" before a path character, and beside a path character or "/" no
// character outside ASCII but punctuation, symbols and separators, so that no path holds one.
// In such a text, where the greedy run of path characters and "/"-separated parts
// ("[\w.\-+_~=@#]+(?:/[\w.\-+_~=@#]+)*") that starts at `at` ends; `at` itself when no path
// character is there.
bool path_pattern_reads_by_hand(std::string_view text) noexcept;
std::size_t path_run_end(std::string_view text, std::size_t at) noexcept;

// Whether a line (without its line end) is a unified-diff or patch header ("--- ", "+++ ",
// "diff --git ", "rename from ", ...) after its leading white space.
bool is_vcs_diff_header_line(std::string_view content);

}  // namespace brevora
