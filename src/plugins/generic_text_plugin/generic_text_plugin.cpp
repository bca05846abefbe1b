/*
 * Turns a text into one text token holding a tidied copy of it. Both compress entry points go
 * straight to clean_generic_text, which strips escapes and tabs over the whole text, then works on
 * lines: blanks, timestamps, progress bars, repeats, and last the dictionary steps. The order
 * matters, since each pass reads what the one before it left. Lines are views into a local string
 * until folding copies them. The public switches select the passes, and the call context is
 * touched only by interning and block dedup.
 */
#include "plugins/generic_text_plugin/generic_text_plugin.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <deque>
#include <typeinfo>
#include <utility>

#include "core/block_dedup/local_block_dedup.hpp"
#include "core/dictionary_manager/dictionary_manager.hpp"
#include "core/utils/carriage_returns.hpp"
#include "core/utils/lines.hpp"
#include "core/utils/text_utils.hpp"
#include "core/utils/unicode.hpp"
#include "core/utils/utf8.hpp"
#include "plugins/generic_text_plugin/leading_timestamp.hpp"

namespace brevora {

namespace {

// The second alternative takes a bracket sequence through to its final byte, so
// "\x1B[31mred\x1B[0m" becomes "red".
constinit const LazyRegex kAnsiPattern{R"(\x1B(?:[@-Z\-_]|\[[0-?]*[ -/]*[@-~]))", "Failed to compile ANSI regex"};

// Lines up to this length are never worth a macro reference.
constexpr std::size_t kMaxUninternedLine = 23;

bool is_bar_char(char32_t c) {
    return c == U' ' || c == U'#' || c == U'*' || c == U'-' || c == U'.' || c == U'=' || c == U'>' ||
           c == U'_' || c == U'~' || c == U'\u00B7';
}

// Tests single bytes, as the whole set is ASCII; a byte of a multi-byte character fails.
bool is_percent_bar_char(char c) {
    return is_ascii_digit(c) || c == ' ' || c == '#' || c == '%' || c == '-' || c == '.' || c == '=' ||
           c == '>';
}

}  // namespace

bool is_progress_bar_line(std::string_view line) {
    const std::string_view rest = trim(line);
    if (rest.empty()) return false;
    const Utf8Chars chars(rest);
    // Compares code points because U+00B7 takes two bytes in UTF-8. An invalid sequence is no bar
    // character.
    if (std::all_of(chars.begin(), chars.end(), [](const Utf8Chars::Item& item) {
            return item.ch.valid && is_bar_char(item.ch.value);
        })) {
        return true;
    }
    // Without a "%" a plain date such as "2024-05-01" would pass the digit test below and count as
    // a bar.
    if (rest.find('%') == std::string_view::npos) return false;
    return std::all_of(rest.begin(), rest.end(), is_percent_bar_char);
}

// A count of 0 is written like 1: the line once, without a suffix.
void fold_repeated_line(std::vector<std::string>& out, std::string_view line, std::size_t count) {
    if (count < 2) {
        out.emplace_back(line);
    } else {
        out.push_back(fmt::format("{} \u00D7{}", line, count));
    }
}

GenericTextPlugin::GenericTextPlugin()
    : ansi_regex_(&kAnsiPattern.get()) {}

std::type_index GenericTextPlugin::type_id() const { return typeid(GenericTextPlugin); }

// The confidence is returned for blank text too; only the flag tells whether the text is claimed.
std::pair<bool, float> GenericTextPlugin::can_handle(const Slice& slice) const {
    return {!trim(slice.text.view()).empty(), 0.11f};
}

ClaimLiterals GenericTextPlugin::claim_literals() const { return ClaimLiterals::always_asked(); }

PluginOutput GenericTextPlugin::compress(const Slice& slice, PluginCallContext& ctx) const {
    return clean_generic_text(slice.text.view(), ctx);
}

PluginOutput GenericTextPlugin::compress_in_arena(const Slice& slice, PluginCallContext& ctx) const {
    return clean_generic_text(slice.text.view(), ctx);
}

std::string GenericTextPlugin::intern_line_macro(DictionaryManager* manager, std::string_view line) const {
    // A line of 23 bytes stays as it is; one of 24 is the first to be registered.
    if (line.size() <= kMaxUninternedLine || manager == nullptr) return std::string(line);
    std::string reference = manager->register_macro(line);
    if (reference.size() < line.size()) return reference;
    return std::string(line);
}

PluginOutput GenericTextPlugin::clean_generic_text(std::string_view input, PluginCallContext& ctx) const {
    // Tabs become single spaces here, in one pass over the whole text: the map is one byte for
    // one byte and touches neither line ends nor carriage returns.
    // Every escape sequence begins with ESC.
    std::string text = contains(input, '\x1B') ? std::move(ansi_regex_->replace_all_literal(input, "")).into_string()
                                                : std::string(input);
    // Noted before the split, because the line views no longer tell whether the last line was
    // terminated.
    const bool final_newline = text.ends_with('\n');
    if (tabs_to_spaces) std::replace(text.begin(), text.end(), '\t', ' ');

    // These views point into `text`, which must stay unchanged until folding has copied the lines.
    std::vector<std::string_view> kept;
    std::size_t blank_run = 0;
    for (std::string_view line : lines_drop_one_cr(text)) {
        line = terminal_line_state(line);
        if (trim_trailing_blanks) line = trim_end_spaces_tabs(line);
        if (!is_blank(line)) {
            blank_run = 0;
        } else if (squeeze_blank_lines && blank_run > 0) {
            // The first blank line of a run is kept, so "a", three blank lines and "b" leave one
            // blank line between them.
            continue;
        } else {
            ++blank_run;
        }
        kept.push_back(line);
    }

    // A deque never relocates its elements on emplace_back, so the views put into `kept` stay
    // valid; a growing vector would break them.
    std::deque<std::string> marked;  // stable storage for rewritten lines
    if (mark_leading_timestamps) {
        for (std::string_view& line : kept) {
            if (const std::optional<std::size_t> end = leading_timestamp_end(line)) {
                // "10:00:01 ping" and "10:00:02 ping" both become "[T] ping", which lets the
                // folding below join them as "[T] ping ×2".
                std::string& tagged = marked.emplace_back("[T] ");
                tagged += trim_start(line.substr(*end));
                line = tagged;
            }
        }
    }
    // Runs after the tagging, so a bar behind a timestamp stays: "[" and "T" are no bar
    // characters.
    if (drop_progress_bars) std::erase_if(kept, is_progress_bar_line);

    std::vector<std::string> lines;
    lines.reserve(kept.size());
    for (std::size_t i = 0; i < kept.size();) {
        // Only adjacent equal lines form a run. It is at least 1, so the loop always advances.
        std::size_t run = 1;
        if (fold_repeated_lines) {
            while (i + run < kept.size() && kept[i + run] == kept[i]) ++run;
        }
        fold_repeated_line(lines, kept[i], run);
        i += run;
    }

    if (intern_long_lines) {
        for (std::string& line : lines) line = intern_line_macro(ctx.dict_manager, line);
    }
    if (dedup_line_blocks) {
        for (std::string& line : lines) {
            auto tokens = ctx.local_dedup.dedup_block(line, ctx.dict_manager);
            if (!tokens) continue;
            std::string replacement;
            for (const Token& token : *tokens) {
                if (token.kind != Token::Kind::Marker) replacement += token.text;
            }
            // A result of markers alone is empty and leaves the line standing, as does one that is
            // not shorter.
            if (!replacement.empty() && replacement.size() < line.size()) line = std::move(replacement);
        }
    }

    std::string cleaned;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) cleaned += '\n';
        cleaned += lines[i];
    }
    if (final_newline) cleaned += '\n';

    PluginOutput output;
    output.tokens.push_back(Token::make_text(std::move(cleaned)));
    output.plugin_name = name_;
    return output;
}

}  // namespace brevora
