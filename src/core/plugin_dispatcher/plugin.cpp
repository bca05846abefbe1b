/*
 * Supplies the answers a plugin inherits where it overrides nothing, plus shared text helpers. The
 * defaults lean towards being asked about claims and decompression, and towards having no
 * envelope, chain or redaction rules. The size guards build on each other, from
 * length_without_line_ends up to guard_no_inflation.
 */
#include "core/plugin_dispatcher/plugin.hpp"

#include "core/dictionary_engine/placeholders.hpp"

namespace brevora {

std::string default_copy_text(std::string_view text) { return std::string(text); }

std::string expand_with_dictionary(std::string_view text, const Dictionary& dictionary) {
    return rehydrate_placeholders(text, dictionary);
}

bool expansion_may_change(std::string_view text, const Dictionary& dictionary) noexcept {
    return holds_placeholder(text, dictionary);
}

PluginOutput single_text_output(std::string text, std::optional<std::string_view> plugin_name) {
    PluginOutput output;
    output.tokens.push_back(Token::make_text(std::move(text)));
    // Stored as a view, so the name's characters must outlive the output.
    output.plugin_name = plugin_name;
    return output;
}

ClaimLiterals Plugin::claim_literals() const { return ClaimLiterals::always_asked(); }

std::pair<bool, float> Plugin::can_handle_scanned(const Slice& slice, bool) const { return can_handle(slice); }

std::string Plugin::decompress(std::string_view text, const Dictionary&) const {
    return default_copy_text(text);
}

bool Plugin::decompress_may_change(std::string_view, const Dictionary&) const { return true; }

std::vector<std::string_view> Plugin::chain_plugins() const { return {}; }

std::string Plugin::normalize(std::string_view text) const { return default_copy_text(text); }

std::optional<std::string> Plugin::unwrap_envelope(std::string_view) const { return std::nullopt; }

// The dispatcher's owners_of_envelopes skips a plugin that declares no envelope literals, so one
// that overrides unwrap_envelope must override this too.
ClaimLiterals Plugin::envelope_literals() const { return ClaimLiterals::never_asked(); }

std::optional<std::pair<std::string, std::string>> Plugin::peel_document(std::string_view) const {
    return std::nullopt;
}

const RedactionRules* Plugin::redaction_rules() const { return nullptr; }

bool Plugin::keeps_repeated_lines() const { return false; }

bool Plugin::keeps_repeated_line(std::string_view) const { return false; }

std::size_t length_without_line_ends(std::string_view text) noexcept {
    // Line ends are not peeled off in pairs: "a\r\n\r\n" loses its last "\n", then the "\r" before
    // it, and measures 3.
    std::size_t n = text.size();
    while (n > 0 && text[n - 1] == '\n') --n;
    while (n > 0 && text[n - 1] == '\r') --n;
    return n;
}

bool output_inflates(std::string_view input, std::string_view compacted) noexcept {
    // Both tests are needed: "ab" for "a\n\n" has fewer bytes but measures 2 against 1, while
    // "a\r\n" for "a\n" measures the same but is one byte longer.
    return length_without_line_ends(compacted) > length_without_line_ends(input) || compacted.size() > input.size();
}

std::string guard_no_inflation(std::string_view input, std::string compacted) {
    if (output_inflates(input, compacted)) return std::string(input);
    return compacted;
}

}  // namespace brevora
