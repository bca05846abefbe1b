/*
 * Repairs the start and the end of an output text by comparing it with the input it came from. The
 * two steps are separate functions, but they meet at one point: keep_command_header may return the
 * bare command line without a line feed, and match_trailing_newline can then give it the ending
 * that the input has.
 */
#include "plugins/vcs_plugin/vcs_header_fixups.hpp"

#include "core/utils/lines.hpp"
#include "core/utils/unicode.hpp"
#include "plugins/vcs_plugin/vcs_compaction_helpers.hpp"
#include "plugins/vcs_plugin/vcs_path_passes.hpp"

namespace brevora {

namespace {

// Whether both texts have at least two words and agree in the first two, ASCII case ignored.
bool same_first_two_words(std::string_view a, std::string_view b) {
    const WhitespaceWords words_a = whitespace_words(a);
    const WhitespaceWords words_b = whitespace_words(b);
    auto it_a = words_a.begin();
    auto it_b = words_b.begin();
    for (int i = 0; i < 2; ++i, ++it_a, ++it_b) {
        // The end tests stand before the words are read. A one-word command such as "git" fails
        // here and can match only through the comparison of the whole line.
        if (it_a == words_a.end() || it_b == words_b.end() || !eq_ignore_ascii_case(*it_a, *it_b)) return false;
    }
    return true;
}

// Whether the first non-blank line of `output` already stands for the command line.
bool opens_with_command(std::string_view output, std::string_view command) {
    for (const std::string_view line : lines(output)) {
        if (is_blank(line)) continue;
        const std::string_view first = trim_end_any(trim_start(line), "\r");
        // The first non-blank line alone decides; the same command further down does not count as
        // a header.
        return same_words_ignoring_case(first, command) || same_first_two_words(first, command);
    }
    return false;
}

}  // namespace

std::string keep_command_header(std::string_view input, std::string output) {
    const std::optional<std::string_view> command = find_vcs_command_line(input);
    if (!command || opens_with_command(output, *command)) return output;
    if (is_blank(output)) return std::string(*command);
    std::string headed(*command);
    headed += '\n';
    // Dropping the leading line ends keeps blank lines from following the header: "\n\nM a.c"
    // under "git status" gives "git status\nM a.c".
    headed.append(trim_start_any(output, "\r\n"));
    return headed;
}

std::string match_trailing_newline(std::string_view input, std::string output) {
    if (input.ends_with('\n')) {
        if (!output.ends_with('\n')) output += '\n';
        return output;
    }
    while (output.ends_with('\n')) output.pop_back();
    // The carriage return shows only after the line feeds are gone: "a\r\n\n" becomes "a\r", then
    // "a".
    if (output.ends_with('\r')) output.pop_back();
    return output;
}

}  // namespace brevora
