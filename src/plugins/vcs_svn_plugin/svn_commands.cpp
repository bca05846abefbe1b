/*
 * Tells which kind of Subversion output a text holds and runs a parser over such text. The block
 * tests share one scheme: the echoed sub-command is compared with the test's own words, and if
 * that fails the lines are tried until one passes. The tests are independent and can overlap:
 * "switch" passes both the status and the log test, so the order in which a caller asks matters.
 */
#include "plugins/vcs_svn_plugin/svn_commands.hpp"

#include <algorithm>
#include <initializer_list>
#include <utility>

#include "core/utils/lines.hpp"
#include "core/utils/numbers.hpp"
#include "core/utils/unicode.hpp"
#include "plugins/vcs_line_grammar/vcs_parser_frame.hpp"
#include "plugins/vcs_plugin/vcs_command_line.hpp"

namespace brevora {

namespace {

// Whether the sub-command is one of `words`, or else some line of the text passes `line_rule`.
template <class LineRule>
bool svn_block_test(std::string_view text, std::initializer_list<std::string_view> words, LineRule line_rule) {
    // A sub-command outside the list does not end the test: after "svn diff", a line "Path: a.c"
    // still passes the info test.
    const std::optional<std::string> subcommand = svn_subcommand(text);
    if (subcommand && std::find(words.begin(), words.end(), *subcommand) != words.end()) return true;
    for (const std::string_view line : lines(text)) {
        if (line_rule(line)) return true;
    }
    return false;
}

bool starts_with_any(std::string_view text, std::initializer_list<std::string_view> prefixes) noexcept {
    return std::any_of(prefixes.begin(), prefixes.end(), [text](std::string_view p) { return text.starts_with(p); });
}

}  // namespace

std::optional<std::string> svn_subcommand(std::string_view text) {
    std::optional<VcsCommandLine> command = parse_vcs_command_line(text);
    // Another program's command line counts as none, which leaves the block tests to their line
    // rules.
    if (!command || command->program != "svn") return std::nullopt;
    return std::move(command->subcommand);
}

// The line rule refuses every line, so the sub-command alone decides, and status lines without an
// echoed command do not pass.
bool is_svn_status_block(std::string_view text) {
    return svn_block_test(
        text, {"st", "status", "update", "switch", "revert", "lock", "unlock", "export", "resolve", "cleanup"},
        [](std::string_view) { return false; });
}

bool is_svn_log_block(std::string_view text) {
    return svn_block_test(text, {"log", "merge", "commit", "switch", "import", "propset", "relocate"},
                          [](std::string_view line) {
                              // "r42 | ann | 3 lines" passes; the separator needs a space on both
                              // sides, so "r42|ann" does not.
                              const std::string_view t = trim(line);
                              return t.starts_with('r') && t.find(" | ") != std::string_view::npos;
                          });
}

bool is_svn_info_block(std::string_view text) {
    return svn_block_test(text, {"info"}, [](std::string_view line) {
        // Only the start is trimmed, because a full trim would take the space that ends the prefix
        // from a line such as "URL: " with no value.
        return starts_with_any(trim_start(line), {"Path: ", "URL: ", "Relative URL: ", "Repository Root: "});
    });
}

bool is_svn_list_block(std::string_view text) {
    return svn_block_test(text, {"list"}, [](std::string_view line) {
        const std::string_view t = trim(line);
        if (t.ends_with('/')) return true;
        std::size_t count = 0;
        std::string_view first;
        for (const std::string_view word : whitespace_words(t)) {
            if (count++ == 0) first = word;
            // Returns at the fifth word without reading the rest: "42 ann 1024 Jan 05 10:30 a.c"
            // is judged at "05" by its first word, "42". Lines with fewer words fail.
            if (count == 5) return is_ascii_number(first);
        }
        return false;
    });
}

bool is_svn_prop_block(std::string_view text) {
    return svn_block_test(text, {"propget", "proplist"},
                          [](std::string_view line) { return trim_start(line).starts_with("Properties on "); });
}

bool is_svn_blame_block(std::string_view text) {
    return svn_block_test(text, {"blame"}, [](std::string_view line) {
        const std::string_view t = trim_start(line);
        // A blank line has no first word, so begin() must not be dereferenced for it.
        if (t.empty()) return false;
        const std::string_view first = *whitespace_words(t).begin();
        if (first.size() == t.size()) return false;  // no white space after the first word
        return first == "-" || is_ascii_number(first);
    });
}

std::string vcs_svn_plugin::process_parser(const VcsCommandParser& parser, std::string_view text) {
    // Only a missing result falls back to the input; an empty string from the frame is returned as
    // it is.
    if (std::optional<std::string> result = run_vcs_parser_frame(parser, text, VcsRendering::Subversion)) {
        return std::move(*result);
    }
    return std::string(text);
}

}  // namespace brevora
