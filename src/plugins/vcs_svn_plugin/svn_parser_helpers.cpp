/*
 * Line-level helpers shared by the svn parsers: they pick a status code, path, revision or command
 * target out of one piece of text and return none when it does not fit. The path extractors take
 * off the wrapping first and let looks_like_vcs_path decide whether the rest counts, so a change
 * to that test shifts what several parsers treat as a path.
 */
#include "plugins/vcs_svn_plugin/svn_parser_helpers.hpp"

#include <algorithm>
#include <array>

#include <fmt/format.h>

#include "core/utils/diagnostics.hpp"
#include "core/utils/text_utils.hpp"
#include "plugins/vcs_line_grammar/vcs_parser_frame.hpp"

namespace brevora {

namespace {

constexpr std::string_view kStatusCodes = "?ACDIMR~!";
constexpr std::array<std::string_view, 8> kHostEndings = {".com", ".org", ".net", ".io",
                                                          ".edu", ".gov", ".mil", ".int"};

bool is_status_code(char c) noexcept { return contains(kStatusCodes, c); }

// True for an empty text as well; status_code_of calls it with at least one character after the
// letter.
bool all_ascii_digits(std::string_view text) noexcept {
    return std::all_of(text.begin(), text.end(), is_ascii_digit);
}

// The code of a status token, or 0 when the token is none.
char status_code_of(std::string_view token) noexcept {
    if (token.size() == 1) return is_status_code(token[0]) ? token[0] : 0;
    // Both characters must be codes and the first one is reported: "AM" gives 'A'. A token with a
    // digit, such as "R5", goes on to the scored form below, where "R100" gives 'R'.
    if (token.size() == 2 && !is_ascii_digit(token[0]) && !is_ascii_digit(token[1])) {
        return is_status_code(token[0]) && is_status_code(token[1]) ? token[0] : 0;
    }
    if ((token[0] == 'R' || token[0] == 'C') && all_ascii_digits(token.substr(1))) return token[0];
    return 0;
}

}  // namespace

std::optional<SvnStatusLine> parse_svn_status_line(std::string_view line) noexcept {
    // An indented line is refused, which also means the token starts at offset 0 and its length
    // can be used to cut the path.
    if (line.empty() || white_space_length_at(line, 0) > 0) return std::nullopt;
    const std::string_view token = *whitespace_words(line).begin();
    const std::string_view path = trim_start(line.substr(token.size()));
    if (path.empty()) return std::nullopt;
    const char code = status_code_of(token);
    if (code == 0) return std::nullopt;
    return SvnStatusLine{code, path};
}

std::optional<std::string> parse_svn_first_quoted_path(std::string_view line) {
    const DiagSpan span{kSvnParserTarget, "parse_svn_first_quoted_path", DiagLevel::Trace};
    const std::size_t open = line.find('\'');
    if (open == std::string_view::npos) return std::nullopt;
    const std::size_t close = line.find('\'', open + 1);
    if (close == std::string_view::npos) return std::nullopt;
    // In "Skipped 'src/a.c'" the quotes stand at 8 and 16, so 16 - 8 - 1 = 7 bytes lie between
    // them.
    const std::string_view candidate = trim(line.substr(open + 1, close - open - 1));
    if (candidate.empty() || !vcs_svn_plugin::looks_like_vcs_path(candidate)) return std::nullopt;
    return std::string(candidate);
}

std::optional<std::string> parse_svn_path_after_prefix(std::string_view line, std::string_view prefix) {
    const DiagSpan span{kSvnParserTarget, "parse_svn_path_after_prefix", DiagLevel::Trace};
    if (!line.starts_with(prefix)) return std::nullopt;
    std::string_view rest = trim(line.substr(prefix.size()));
    // Punctuation goes before the quotes because it follows the closing one: "'src/a.c':" loses
    // its colon, then its quotes. In "'.':" the dot is shielded by the quotes and survives as the
    // path.
    rest = trim(trim_end_any(trim_end_any(rest, "."), ":"));
    rest = trim(trim_any(trim_any(rest, "'"), "\""));
    if (rest.empty() || !vcs_svn_plugin::looks_like_vcs_path(rest)) return std::nullopt;
    return std::string(rest);
}

std::optional<std::string> parse_svn_update_path(std::string_view line) {
    const DiagSpan span{kSvnParserTarget, "parse_svn_update_path", DiagLevel::Trace};
    return parse_svn_path_after_prefix(line, "Updating ");
}

std::optional<std::string> parse_svn_revision_line(std::string_view line, std::string_view prefix) {
    const DiagSpan span{kSvnParserTarget, "parse_svn_revision_line", DiagLevel::Trace};
    if (!line.starts_with(prefix)) return std::nullopt;
    std::string_view rest = trim(trim_end_any(trim(line.substr(prefix.size())), "."));
    if (rest.empty()) return std::nullopt;
    // Dropped so that the format below does not double it: "r12" and "12" both give "r12".
    if (rest.starts_with('r')) rest.remove_prefix(1);
    if (!all_ascii_digits(rest)) return std::nullopt;
    return fmt::format("r{}", rest);
}

std::optional<std::string> extract_svn_cmd_target(std::string_view text, std::string_view prefix) {
    const DiagSpan span{kSvnParserTarget, "extract_svn_cmd_target", DiagLevel::Trace};
    const std::string_view line = vcs_command_header(text);
    if (!starts_with_ignore_ascii_case(line, prefix)) return std::nullopt;
    const std::string_view rest = trim(line.substr(prefix.size()));
    if (rest.empty()) return std::nullopt;
    std::string_view last;
    // The last word is taken as the target, which passes over options before it: "svn log -v
    // src/a.c" gives "src/a.c".
    for (const std::string_view word : whitespace_words(rest)) last = word;
    return std::string(last);
}

bool vcs_svn_plugin::looks_like_vcs_path(std::string_view token) noexcept {
    const std::string_view t = trim_any(token, "\"");
    // The refusals have to precede the slash test, which would accept a URL.
    if (contains(t, '@') || t.starts_with("http://") || t.starts_with("https://")) return false;
    if (t.find_first_of("();=<>") != std::string_view::npos) return false;
    if (std::any_of(kHostEndings.begin(), kHostEndings.end(),
                    [t](std::string_view ending) { return eq_ignore_ascii_case(t, ending); })) {
        return false;
    }
    if (t.find_first_of("/\\") != std::string_view::npos) return true;
    // Checked before the blank rule, so "my notes.md" is a path while "my notes.txt" is not.
    if (t.ends_with(".rs") || t.ends_with(".md") || t.ends_with(".lock")) return true;
    if (contains(t, ' ')) return t.starts_with('.');
    // The letter requirement keeps a number such as "1.2" from passing as a file name.
    if (contains(t, '.') && std::any_of(t.begin(), t.end(), is_ascii_alpha)) return true;
    return t.starts_with('.');
}

}  // namespace brevora
