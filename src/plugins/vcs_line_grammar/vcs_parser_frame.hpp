#pragma once
// The frame under every VCS module's own process_parser, and the header rule that puts the
// echoed command line back in front of a compacted body.
//
// A module's process_parser opens its own diagnostic span (or none), runs the frame with its
// rendering and applies its own step and fallback, for example:
//
//     std::string process_parser(const VcsCommandParser& parser, std::string_view text) {
//         if (std::optional<std::string> result = run_vcs_parser_frame(parser, text, VcsRendering::Subversion))
//             return std::move(*result);
//         return std::string(text);
//     }

#include <optional>
#include <string>
#include <string_view>

#include "plugins/vcs_line_grammar/vcs_line.hpp"
#include "plugins/vcs_line_grammar/vcs_line_rendering.hpp"

namespace brevora {

// The parser's lines of `text` joined (join_vcs_lines) and trimmed of white space at both ends;
// none when the parser gives nothing or its lines render to white space only. Blank lines
// inside the result stay. Never compares the result's length with the text's.
std::optional<std::string> run_vcs_parser_frame(const VcsCommandParser& parser, std::string_view text,
                                                VcsRendering rendering);

// The lines joined (join_vcs_lines) and trimmed of white space at both ends; empty when they
// render to white space only.
std::string render_trimmed_vcs_lines(const VcsLines& lines, VcsRendering rendering);

// The echoed command line of `text`: its first line that is not blank, trimmed; empty when
// every line is blank.
std::string_view vcs_command_header(std::string_view text) noexcept;

// `body` (a compactor's result for `text`) with the command header of `text` in front:
// "{header}\n{body without its leading white space}" when the body is not empty, the header is
// not empty and the body does not begin with the header (bytes compared). A body that is the
// text itself, a body that already begins with the header and an empty body come back as they
// are, so the header never stands twice and never heads nothing.
std::string prepend_command_line(std::string_view text, std::string body);

// The sub-command of the echoed command line of `text` (lower case) when its program is exactly
// `program` ("cvs"), as the process-wide route table resolves it; none without such a line,
// for an alias ("brz") and for a program no route lists.
std::optional<std::string> vcs_tool_subcommand(std::string_view text, std::string_view program);

}  // namespace brevora
