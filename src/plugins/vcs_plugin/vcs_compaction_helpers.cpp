/*
 * Three independent text helpers with no shared state: they read their input through views and
 * hand back owned strings or a bool, so a result never depends on the caller's text staying alive.
 */
#include "plugins/vcs_plugin/vcs_compaction_helpers.hpp"

#include "core/plugin_dispatcher/plugin.hpp"
#include "core/utils/text_utils.hpp"
#include "core/utils/unicode.hpp"

namespace brevora {

std::string guard_vcs_no_inflation(std::string_view input, std::string compacted) {
    // Equal lengths keep the compacted text; only a strictly longer one is given up for the input.
    if (length_without_line_ends(compacted) > length_without_line_ends(input)) return std::string(input);
    return compacted;
}

bool same_words_ignoring_case(std::string_view a, std::string_view b) noexcept {
    const WhitespaceWords words_a = whitespace_words(a);
    const WhitespaceWords words_b = whitespace_words(b);
    auto it_a = words_a.begin();
    auto it_b = words_b.begin();
    for (; it_a != words_a.end() && it_b != words_b.end(); ++it_a, ++it_b) {
        if (!eq_ignore_ascii_case(*it_a, *it_b)) return false;
    }
    // The loop stops at the end of the shorter text, so both ends are checked: "a b" against "a b
    // c" leaves "c" unread and is false.
    return it_a == words_a.end() && it_b == words_b.end();
}

std::optional<std::pair<std::string, std::string>> split_revision_pair_header(std::string_view line) {
    const std::string_view trimmed = trim(line);
    if (!trimmed.starts_with("====")) return std::nullopt;
    // "==== a.c#3 - a.c#4 ====" leaves "a.c#3 - a.c#4" here. A line of "=" alone leaves nothing
    // and fails at the search for " - ".
    const std::string_view inner = trim(trim_any(trimmed, "="));
    const std::size_t dash = inner.find(" - ");
    if (dash == std::string_view::npos) return std::nullopt;
    const std::string_view left = trim(inner.substr(0, dash));
    const std::string_view right = trim(inner.substr(dash + 3));
    if (left.empty() || right.empty()) return std::nullopt;
    if (!contains(left, '#') && !contains(right, '#')) return std::nullopt;
    return std::pair{std::string(left), std::string(right)};
}

}  // namespace brevora
