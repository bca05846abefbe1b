// The shared runner of the parser-based git compactors and the compactors made of it alone.

#include "plugins/vcs_git_plugin/methods/git_command_runner.hpp"

#include "core/utils/lines.hpp"
#include "core/utils/unicode.hpp"
#include "plugins/vcs_git_plugin/parser/git_line.hpp"

namespace brevora::vcs_git_plugin {

// Turns a git command's echoed command line and output into a header followed by its rendered
// records. Each compact_git_*_for_ai function here picks a parser type and goes through
// run_compactor to process_parser, which parses the whole text and hands the records to
// render_parsed_output. That function takes its header from first_non_empty_line and falls back to
// a copy of the input when there is nothing to render. The views returned by the line helpers
// point into the caller's text, which has to outlive them.
std::string_view first_non_empty_line(std::string_view text) {
    const DiagSpan span{kMethodsTarget, "first_non_empty_line", DiagLevel::Trace};
    for (const std::string_view line : lines(text)) {
        if (!trim(line).empty()) return line;
    }
    return {};
}

std::optional<FirstLineSplit> split_first_line(std::string_view text) noexcept {
    if (text.empty()) return std::nullopt;
    const std::size_t end = text.find('\n');
    // Without a line feed the whole text is the first line, so a lone carriage return at its end
    // stays.
    if (end == std::string_view::npos) return FirstLineSplit{text, {}};
    // The end > 0 test guards the look back when the text starts with a line feed. For "a\r\nb",
    // end is 2 and cut is 1, which gives "a" and "b".
    const std::size_t cut = end > 0 && text[end - 1] == '\r' ? end - 1 : end;
    return FirstLineSplit{text.substr(0, cut), text.substr(end + 1)};
}

std::string trimmed_text(std::string text) {
    const std::string_view kept = trim(text);
    // Equal sizes mean nothing was cut, so the string itself is handed back; otherwise the copy is
    // made while the text that kept points into still lives.
    if (kept.size() == text.size()) return text;
    return std::string(kept);
}

// Other white space stops the loop: "a\n\n" becomes "a", but "a\r\n" keeps its carriage return.
std::string without_trailing_line_feeds(std::string text) {
    while (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
}

std::string render_parsed_output(std::string_view text, const GitParseResult& records) {
    // A list that is present but empty does not stop here: it yields the header alone.
    if (!records) return std::string(text);
    std::string out(first_non_empty_line(text));
    out += '\n';
    for (const GitLine& record : *records) {
        out += render_git_line(record);
        out += '\n';
    }
    std::string kept = trimmed_text(std::move(out));
    // Reached with a blank text whose records add nothing visible.
    if (kept.empty()) return std::string(text);
    return kept;
}

namespace {

// One compactor per parser object: the runner and nothing else, inside its own span.
template <class Parser>
std::string run_compactor(std::string_view name, std::string_view text) {
    const DiagSpan span{kMethodsTarget, name, DiagLevel::Trace};
    return process_parser(Parser{}, text);
}

}  // namespace

// These wrappers share one plain signature, so the sub-command table can hold them as function
// pointers.
std::string compact_git_rm_for_ai(std::string_view text) { return run_compactor<GitRmParser>("compact_git_rm_for_ai", text); }
std::string compact_git_tag_for_ai(std::string_view text) { return run_compactor<GitTagParser>("compact_git_tag_for_ai", text); }
std::string compact_git_remote_for_ai(std::string_view text) {
    return run_compactor<GitRemoteParser>("compact_git_remote_for_ai", text);
}
std::string compact_git_rebase_for_ai(std::string_view text) {
    return run_compactor<GitRebaseParser>("compact_git_rebase_for_ai", text);
}
std::string compact_git_fetch_for_ai(std::string_view text) {
    return run_compactor<GitFetchParser>("compact_git_fetch_for_ai", text);
}
std::string compact_git_push_for_ai(std::string_view text) {
    return run_compactor<GitPushParser>("compact_git_push_for_ai", text);
}
std::string compact_git_pull_for_ai(std::string_view text) {
    return run_compactor<GitPullParser>("compact_git_pull_for_ai", text);
}
std::string compact_git_bisect_for_ai(std::string_view text) {
    return run_compactor<GitBisectParser>("compact_git_bisect_for_ai", text);
}
std::string compact_git_submodule_for_ai(std::string_view text) {
    return run_compactor<GitSubmoduleParser>("compact_git_submodule_for_ai", text);
}
std::string compact_git_cherry_pick_for_ai(std::string_view text) {
    return run_compactor<GitCherryPickParser>("compact_git_cherry_pick_for_ai", text);
}
std::string compact_git_revert_for_ai(std::string_view text) {
    return run_compactor<GitRevertParser>("compact_git_revert_for_ai", text);
}
std::string compact_git_branch_for_ai(std::string_view text) {
    return run_compactor<GitBranchParser>("compact_git_branch_for_ai", text);
}
std::string compact_git_checkout_for_ai(std::string_view text) {
    return run_compactor<GitCheckoutParser>("compact_git_checkout_for_ai", text);
}
std::string compact_git_show_for_ai(std::string_view text) {
    return run_compactor<GitShowParser>("compact_git_show_for_ai", text);
}
std::string compact_git_blame_for_ai(std::string_view text) {
    return run_compactor<GitBlameParser>("compact_git_blame_for_ai", text);
}

}  // namespace brevora::vcs_git_plugin
