/*
 * Strips escape sequences from the whole text first, then rebuilds it line by line, resolving
 * carriage returns as it goes. compress puts that result through the no-inflation guard and wraps
 * it in one token, and compress_in_arena simply forwards to it. normalize stops after the
 * stripping, so carriage returns survive there.
 */
#include "plugins/ansi_cleaner_plugin/ansi_cleaner_plugin.hpp"

#include <fmt/format.h>

#include <typeinfo>

#include "core/utils/carriage_returns.hpp"
#include "core/utils/lines.hpp"
#include "core/utils/text_utils.hpp"
#include "core/utils/unicode.hpp"

namespace brevora {

namespace {

constexpr float kConfidence = 0.1f;

}  // namespace

std::type_index AnsiCleanerPlugin::type_id() const { return typeid(AnsiCleanerPlugin); }

std::pair<bool, float> AnsiCleanerPlugin::can_handle(const Slice& slice) const {
    return {has_escape_sequence(slice.text.view()), kConfidence};
}

namespace {
constexpr std::string_view kClaimLiterals[] = {"\x1b"};
}  // namespace

ClaimLiterals AnsiCleanerPlugin::claim_literals() const { return ClaimLiterals::any_of(kClaimLiterals); }

std::string clean_ansi_text(std::string_view text) {
    // Must outlive the loop, whose lines are views into it.
    const CowText cleaned = strip_escape_sequences(text);
    std::string result;
    // The extra byte is for the newline added when the last line has none.
    result.reserve(cleaned.view().size() + 1);
    for (std::string_view line : lines(cleaned.view())) {
        if (line.find('\r') != std::string_view::npos) {
            const std::optional<std::string_view> kept = kept_terminal_line(line);
            // Skips the newline too, so a dropped line leaves no blank one behind.
            if (!kept) continue;
            line = *kept;
        }
        result.append(line);
        result += '\n';
    }
    // Input that was blank from the start gets no marker. For "\x1b[0m\n", 5 bytes shrink to "\n",
    // so 4 are reported.
    if (!is_blank(text) && is_blank(result)) {
        return fmt::format("[stripped: {} ANSI bytes]\n", text.size() - result.size());
    }
    return result;
}

PluginOutput AnsiCleanerPlugin::compress(const Slice& slice, PluginCallContext&) const {
    const std::string_view text = slice.text.view();
    PluginOutput output;
    // The guard matters for short input: the marker for 4 bytes is itself 25 bytes long.
    output.tokens.push_back(Token::make_text(guard_no_inflation(text, clean_ansi_text(text))));
    output.plugin_name = name();
    return output;
}

PluginOutput AnsiCleanerPlugin::compress_in_arena(const Slice& slice, PluginCallContext& ctx) const {
    return compress(slice, ctx);
}

std::vector<std::string_view> AnsiCleanerPlugin::chain_plugins() const { return {"smart_path"}; }

std::string AnsiCleanerPlugin::normalize(std::string_view text) const {
    return strip_escape_sequences(text).into_string();
}

}  // namespace brevora
