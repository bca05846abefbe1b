/*
 * Runs a parser over a command's output, renders its lines and trims the result, with an empty
 * outcome reported as none so that the caller can choose its own fallback. It also finds the
 * echoed command line of a text, puts it back before a compacted body, and reads the sub-command
 * from it.
 */
#include "plugins/vcs_line_grammar/vcs_parser_frame.hpp"

#include <cstddef>
#include <utility>

#include "core/utils/unicode.hpp"
#include "plugins/vcs_plugin/vcs_command_line.hpp"

namespace brevora {

std::optional<std::string> run_vcs_parser_frame(const VcsCommandParser& parser, std::string_view text,
                                                VcsRendering rendering) {
    const std::optional<VcsLines> lines = parser.parse(text);
    if (!lines) return std::nullopt;
    std::string rendered = render_trimmed_vcs_lines(*lines, rendering);
    if (rendered.empty()) return std::nullopt;
    return rendered;
}

std::string render_trimmed_vcs_lines(const VcsLines& lines, VcsRendering rendering) {
    std::string joined = join_vcs_lines(lines, rendering);
    const std::string_view kept = trim(joined);
    const std::size_t start = static_cast<std::size_t>(kept.data() - joined.data());
    joined.resize(start + kept.size());
    // The tail is cut before the front because start counts from the old beginning. For "\n a\n"
    // start is 2: resize to 3, then erase 2, leaves "a".
    joined.erase(0, start);
    return joined;
}

std::string_view vcs_command_header(std::string_view text) noexcept {
    return trim(first_non_empty_line(text));
}

std::string prepend_command_line(std::string_view text, std::string body) {
    // Comes first so that an unchanged text with blank lines at its top, which does not begin with
    // its trimmed header, is not given a second one.
    if (body == text) return body;
    const std::string_view header = vcs_command_header(text);
    if (body.empty() || header.empty() || std::string_view(body).starts_with(header)) return body;
    const std::string_view rest = trim_start(body);
    std::string out;
    out.reserve(header.size() + 1 + rest.size());
    out += header;
    out += '\n';
    out += rest;
    return out;
}

std::optional<std::string> vcs_tool_subcommand(std::string_view text, std::string_view program) {
    std::optional<VcsCommandLine> command = parse_vcs_command_line(text);
    if (!command || command->program != program) return std::nullopt;
    return std::move(command->subcommand);
}

}  // namespace brevora
