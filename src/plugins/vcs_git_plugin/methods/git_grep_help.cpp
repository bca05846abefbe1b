// git grep output and git help texts with their blank lines and padding squeezed.

#include "plugins/vcs_git_plugin/methods/git_grep_help.hpp"

#include <vector>

#include "core/utils/lines.hpp"
#include "core/utils/unicode.hpp"
#include "plugins/vcs_git_plugin/methods/git_command_runner.hpp"

namespace brevora::vcs_git_plugin {

namespace {

// Squeezes two kinds of git text without a parser: grep output loses its blank lines, and help
// text loses its padding while its usage block is folded into one line. Both compactors walk the
// lines once, append to an output string and strip the final line feeds. The helpers classify
// usage lines for the help compactor and join the words of its indented lines.
bool is_usage_line(std::string_view line) noexcept { return trim_start(line).starts_with("usage:"); }

// A trimmed line that carries on a usage block: "[options]" or "<command>".
bool continues_usage(std::string_view trimmed) noexcept {
    return !trimmed.empty() && (trimmed.front() == '[' || trimmed.front() == '<');
}

void append_words(std::string& out, std::string_view line) {
    bool first = true;
    for (const std::string_view word : whitespace_words(line)) {
        if (!first) out += ' ';
        out += word;
        first = false;
    }
}

}  // namespace

std::string compact_git_grep_for_ai(std::string_view text) {
    const DiagSpan span{kMethodsTarget, "compact_git_grep_for_ai", DiagLevel::Trace};
    const std::string_view command = trim(first_non_empty_line(text));
    std::string out;
    if (!command.empty()) {
        out += command;
        out += '\n';
    }
    bool command_skipped = false;
    for (const std::string_view line : lines(text)) {
        const std::string_view trimmed = trim(line);
        if (trimmed.empty()) continue;
        // Only the first match is dropped, since a later line equal to the command may be a real
        // grep result.
        if (!command_skipped && trimmed == command) {
            command_skipped = true;
            continue;
        }
        // The untrimmed line is written, so the indentation of matched code survives.
        out += line;
        out += '\n';
    }
    if (out.empty()) return std::string(text);
    return without_trailing_line_feeds(std::move(out));
}

std::string compact_git_help_for_ai(std::string_view text) {
    const DiagSpan span{kMethodsTarget, "compact_git_help_for_ai", DiagLevel::Trace};
    const std::vector<std::string_view> all = split_lines(text);
    std::string out;
    bool previous_blank = false;
    for (std::size_t i = 0; i < all.size(); ++i) {
        const std::string_view line = trim_end(all[i]);
        if (trim_start(line).empty()) {
            if (!previous_blank) out += '\n';
            previous_blank = true;
            continue;
        }
        previous_blank = false;
        if (is_usage_line(line)) {
            out += trim(line);
            // Each continuation is consumed through ++i, so the outer loop resumes after the
            // block. "usage: git [-v]" followed by "   <command>" gives "usage: git [-v]
            // <command>"; a blank line ends the block.
            while (i + 1 < all.size() && continues_usage(trim(all[i + 1]))) {
                out += ' ';
                out += trim(all[++i]);
            }
        } else if (line.front() == ' ') {
            // "   add      Add files" becomes "add Add files"; a line indented with a tab takes
            // the next branch and keeps its tab.
            append_words(out, line);
        } else {
            out += line;
        }
        out += '\n';
    }
    return without_trailing_line_feeds(std::move(out));
}

}  // namespace brevora::vcs_git_plugin
