#pragma once
// The input as the pipeline reads it: without its colour codes and line erases, so that a coloured
// text is sized, cut, sliced and de-duplicated as the same text without them.

#include <cstdint>
#include <string_view>

#include "core/utils/cow_text.hpp"

namespace brevora {

class RedactionRules;
class ThreadPool;

// The text without its colour codes ("ESC [", parameter and intermediate bytes, "m") and its line
// erases (the same with "K", which a terminal shows as nothing: a progress display's "\r ESC [K").
// Other escape sequences (a cursor move, a title) stay, as they may mean something to their
// tool's plugin, and go as the slices are dispatched; so does the erase that opens the header of
// a GitLab section marker that a reader parted from it (is_parted_section_header), the only sign
// of that header. Borrowed when the text holds no escape byte. With redaction rules, a line whose
// codes may hide a secret keeps them, so that the privacy plugin reads it in every form the rules
// read (redact_stripped_text): any line with custom rules, else one that holds a secret in some
// form (holds_secret) or leaves a name waiting for its value only with its codes
// (name_wait_after). `removed` counts the bytes taken out.
CowText input_without_colours(std::string_view text, const RedactionRules* rules, std::uint64_t& removed);
// The same, a long text read by the workers of `pool` side by side, each from a line start.
CowText input_without_colours(std::string_view text, const RedactionRules* rules, std::uint64_t& removed,
                              ThreadPool& pool);

}  // namespace brevora
