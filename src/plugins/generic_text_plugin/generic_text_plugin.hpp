#pragma once
// The "generic_text" plugin, the catch-all of the default list: a cleaned copy of any text that
// is not blank (escapes removed, overwrites resolved, blanks squeezed, repeats folded).

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/plugin_dispatcher/plugin.hpp"
#include "core/utils/regex.hpp"

namespace brevora {

class GenericTextPlugin final : public Plugin {
public:
    // Makes sure both process-wide patterns are compiled; one that does not compile throws
    // std::logic_error with "Failed to compile ANSI regex" or "Failed to compile timestamp
    // regex".
    GenericTextPlugin();

    // The cleaning steps; the registered plugin keeps these values.
    bool squeeze_blank_lines = true;
    bool trim_trailing_blanks = true;
    bool tabs_to_spaces = true;
    bool fold_repeated_lines = true;
    bool mark_leading_timestamps = true;
    bool drop_progress_bars = false;
    bool intern_long_lines = false;
    bool dedup_line_blocks = false;

    std::type_index type_id() const override;
    std::string_view name() const override { return name_; }
    std::uint8_t priority() const override { return priority_; }
    // Claims every text that is not blank, always with confidence 0.11.
    std::pair<bool, float> can_handle(const Slice& slice) const override;
    // Asked on every slice: any text that is not blank is its own.
    ClaimLiterals claim_literals() const override;
    PluginOutput compress(const Slice& slice, PluginCallContext& ctx) const override;
    PluginOutput compress_in_arena(const Slice& slice, PluginCallContext& ctx) const override;

    // One Text token with the cleaned text, named "generic_text". Never fails; the result
    // is not held to the input's length.
    PluginOutput clean_generic_text(std::string_view input, PluginCallContext& ctx) const;

    // The line itself, or its macro reference when the line is longer than 23 bytes, a
    // manager is given and the reference is shorter.
    std::string intern_line_macro(DictionaryManager* manager, std::string_view line) const;

private:
    std::string_view name_ = "generic_text";
    const Regex* ansi_regex_;       // process-wide, never destroyed
    std::uint8_t priority_ = 160;
};

// A line made only of bar characters (" #*-.=>_~·"), or holding a "%" and made only of
// digits and " #%-.=>", once surrounding white space is trimmed.
bool is_progress_bar_line(std::string_view line);

// Appends the line, or "{line} ×{count}" for a count of 2 or more.
void fold_repeated_line(std::vector<std::string>& out, std::string_view line, std::size_t count);

}  // namespace brevora
