#pragma once
// Small line readers that the Subversion parser objects share: a status line's code and path,
// a path in quotes or after a fixed prefix, a revision number, the target of the echoed
// command, the module's own path test, and the line walk of the status-family parsers.

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/utils/lines.hpp"
#include "core/utils/unicode.hpp"
#include "plugins/vcs_line_grammar/vcs_line.hpp"
#include "plugins/vcs_line_grammar/vcs_line_helpers.hpp"

namespace brevora {

// The diagnostic module paths of the Subversion module.
inline constexpr std::string_view kSvnParserTarget = "brevora::plugins::vcs_svn_plugin::parser";
inline constexpr std::string_view kSvnMethodsTarget = "brevora::plugins::vcs_svn_plugin::methods";

// A status line's one-character code and its path (a view into the line).
struct SvnStatusLine {
    char code = 0;
    std::string_view path;
};

// "M  src/a.c" as ('M', "src/a.c"): the first word is the code token, the path is the rest
// without its leading white space (trailing white space stays). The token is one of the codes
// "?ACDIMR~!"; or two of them ("MM" gives 'M'); or, with a digit in it or longer, "R" or "C"
// followed by digits only ("R12", "C7"). None for a line that is empty, begins with white space,
// has no path or another token.
std::optional<SvnStatusLine> parse_svn_status_line(std::string_view line) noexcept;

// The text between the first two "'" of the line, trimmed, when the Subversion path test
// accepts it ("Locked 'x' in 'src/a.c'" gives none: only "x" is tried).
std::optional<std::string> parse_svn_first_quoted_path(std::string_view line);

// The path after `prefix` (bytes compared exactly): the rest trimmed, without trailing "." and
// then ":", trimmed, without "'" and then double quotes at both ends, trimmed, when the
// Subversion path test accepts it ("Updating 'src/a.c':" gives "src/a.c").
std::optional<std::string> parse_svn_path_after_prefix(std::string_view line, std::string_view prefix);

// parse_svn_path_after_prefix with "Updating ".
std::optional<std::string> parse_svn_update_path(std::string_view line);

// "r{digits}" of the rest after `prefix`, trimmed and without trailing "." ("Updated to
// revision 42." gives "r42", "At revision r7." "r7", "At revision r." "r"); none when the rest
// is empty or holds anything but one optional leading "r" and ASCII digits.
std::optional<std::string> parse_svn_revision_line(std::string_view line, std::string_view prefix);

// The last word of the echoed command line of `text` (its first non-blank line, trimmed) after
// `prefix`, which is lower case and matched ignoring ASCII case, without a word boundary:
// "svn switch ^/branches/b1 wc" with "svn switch" gives "wc". None when the line does not
// begin so or nothing follows.
std::optional<std::string> extract_svn_cmd_target(std::string_view text, std::string_view prefix);

namespace vcs_svn_plugin {

// Whether a token is a file path, judged without its surrounding double quotes (t), the first
// rule that decides: t holds "@", begins with "http://" or "https://", or holds one of "();=<>":
// no. t is ".com", ".org", ".net", ".io", ".edu", ".gov", ".mil" or ".int" (ASCII case ignored):
// no. t holds "/" or "\", or ends with ".rs", ".md" or ".lock": yes. t holds a blank (U+0020):
// yes exactly when it begins with ".". t holds "." and an ASCII letter: yes. Otherwise yes
// exactly when t begins with "." (".svn", ".5" yes; "1.2", "README", "my file.txt" no).
bool looks_like_vcs_path(std::string_view token) noexcept;

}  // namespace vcs_svn_plugin

// Whether a trimmed line is one of the client's own error and warning lines ("svn: E155011: …",
// "svn: warning: W160035: …").
constexpr bool is_svn_client_message(std::string_view line) noexcept { return line.starts_with("svn: "); }

// The parse of the status-family parsers: every line of `text` trimmed, blank lines and the
// bare echoed command (`echo`, ASCII case ignored) skipped, the rest handed to
// `rule(line, lines)`, which appends at most one VcsLine; none when nothing was appended.
template <class Rule>
std::optional<VcsLines> parse_svn_output_lines(std::string_view text, std::string_view echo, Rule&& rule) {
    VcsLines out;
    // Most lines give a record: room for them at once, but never more than one per 32 bytes, so
    // that a text of blank lines reserves little.
    out.reserve(std::min(line_count(text), text.size() / 32));
    for (const std::string_view raw : lines(text)) {
        const std::string_view line = trim(raw);
        if (line.empty() || eq_ignore_ascii_case(line, echo)) continue;
        rule(line, out);
    }
    return to_doc_if_any(std::move(out));
}

}  // namespace brevora
