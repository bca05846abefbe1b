#pragma once
// The runner every parser-based git compactor shares (the echoed command line, then one rendered
// record per line) and the fifteen compactors that are nothing but the runner with one parser.

#include <optional>
#include <string>
#include <string_view>

#include "core/utils/diagnostics.hpp"
#include "plugins/vcs_git_plugin/parser/git_parsers.hpp"

namespace brevora::vcs_git_plugin {

inline constexpr std::string_view kMethodsTarget = "brevora::plugins::vcs_git_plugin::methods";

// The first line of `text` holding a character other than white space, untrimmed and without
// its line end; empty when there is none. (The router's first_non_empty_line trims.)
std::string_view first_non_empty_line(std::string_view text);

// The first line of a text (blank or not, without its line end) and the text after that line
// end; nothing for an empty text.
struct FirstLineSplit {
    std::string_view first;
    std::string_view rest;
};
std::optional<FirstLineSplit> split_first_line(std::string_view text) noexcept;

// `text` without white space at either end (no copy when there is none to remove).
std::string trimmed_text(std::string text);

// `text` without the line feeds at its end.
std::string without_trailing_line_feeds(std::string text);

// The header (first non-blank line of `text`), then each record rendered on a line of its own,
// the whole trimmed; `text` unchanged when `records` is absent or that leaves nothing.
std::string render_parsed_output(std::string_view text, const GitParseResult& records);

// Runs `parser` over the whole text (echoed command included) and renders its records as
// render_parsed_output does. No no-inflation check: the result may be longer than the text.
template <class Parser>
std::string process_parser(const Parser& parser, std::string_view text) {
    const DiagSpan span{kMethodsTarget, "process_parser", DiagLevel::Trace};
    return render_parsed_output(text, parser.parse(text));
}

std::string compact_git_rm_for_ai(std::string_view text);
std::string compact_git_tag_for_ai(std::string_view text);
std::string compact_git_remote_for_ai(std::string_view text);
std::string compact_git_rebase_for_ai(std::string_view text);
std::string compact_git_fetch_for_ai(std::string_view text);
std::string compact_git_push_for_ai(std::string_view text);
std::string compact_git_pull_for_ai(std::string_view text);
std::string compact_git_bisect_for_ai(std::string_view text);
std::string compact_git_submodule_for_ai(std::string_view text);
std::string compact_git_cherry_pick_for_ai(std::string_view text);
std::string compact_git_revert_for_ai(std::string_view text);
std::string compact_git_branch_for_ai(std::string_view text);
std::string compact_git_checkout_for_ai(std::string_view text);
std::string compact_git_show_for_ai(std::string_view text);
std::string compact_git_blame_for_ai(std::string_view text);

}  // namespace brevora::vcs_git_plugin
