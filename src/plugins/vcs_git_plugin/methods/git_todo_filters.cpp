// Rebase todo lists and compacted log output without their comment and bare tag lines.

#include "plugins/vcs_git_plugin/methods/git_todo_filters.hpp"

#include <fmt/format.h>

#include <cstdint>
#include <optional>

#include "core/utils/lines.hpp"
#include "core/utils/numbers.hpp"
#include "core/utils/text_utils.hpp"
#include "core/utils/unicode.hpp"
#include "plugins/vcs_git_plugin/methods/git_command_runner.hpp"

namespace brevora::vcs_git_plugin {

namespace {

// "# Rebase 1a2b..3c4d onto 1a2b (2 commands)": the count comment of a todo list.
bool is_rebase_count_comment(std::string_view trimmed) noexcept {
    return trimmed.starts_with("# Rebase ") && contains(trimmed, " commands)");
}

// The first word after the first "(" (up to the next "("): its number, 0 when it is no number;
// nothing when there is no such word, so the earlier count stays.
std::optional<std::uint64_t> stated_count(std::string_view trimmed) noexcept {
    const std::size_t open = trimmed.find('(');
    if (open == std::string_view::npos) return std::nullopt;
    std::string_view piece = trimmed.substr(open + 1);
    piece = piece.substr(0, piece.find('('));
    auto words = whitespace_words(piece);
    if (words.begin() == words.end()) return std::nullopt;
    return parse_u64(*words.begin()).value_or(0);
}

// The lines that `drop` rejects left out, the others untrimmed with "\n"; the text unchanged when
// nothing is kept.
template <class Drop>
std::string keep_lines(std::string_view text, Drop&& drop) {
    std::string out;
    for (const std::string_view line : lines(text)) {
        if (drop(trim(line))) continue;
        out += line;
        out += '\n';
    }
    if (out.empty()) return std::string(text);
    return out;
}

}  // namespace

std::string compress_rebase_interactive(std::string_view text) {
    const DiagSpan span{kMethodsTarget, "compress_rebase_interactive", DiagLevel::Trace};
    const FirstLineSplit split = split_first_line(text).value_or(FirstLineSplit{});
    std::string body;
    bool count_seen = false;
    std::uint64_t count = 0;
    for (const std::string_view line : lines(split.rest)) {
        const std::string_view trimmed = trim(line);
        if (trimmed.empty()) continue;
        if (is_rebase_count_comment(trimmed)) {
            count_seen = true;
            if (const std::optional<std::uint64_t> stated = stated_count(trimmed)) count = *stated;
            continue;
        }
        if (trimmed.starts_with('#')) continue;
        body += line;
        body += '\n';
    }
    std::string out(split.first);
    out += '\n';
    if (count_seen && count != 0) {
        out += fmt::format("[REBASE] {} commits (interactive mode, help suppressed)\n", count);
    }
    out += body;
    return trimmed_text(std::move(out));
}

std::string compact_git_rebase_todo_for_ai(std::string_view text) {
    const DiagSpan span{kMethodsTarget, "compact_git_rebase_todo_for_ai", DiagLevel::Trace};
    return keep_lines(text, [](std::string_view trimmed) { return trimmed.starts_with('#'); });
}

std::string compact_redundant_git_tag_commands_for_ai(std::string_view text) {
    const DiagSpan span{kMethodsTarget, "compact_redundant_git_tag_commands_for_ai", DiagLevel::Trace};
    return keep_lines(text, [](std::string_view trimmed) { return eq_ignore_ascii_case(trimmed, "git tag"); });
}

}  // namespace brevora::vcs_git_plugin
