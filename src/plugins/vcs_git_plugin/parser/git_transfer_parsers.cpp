// fetch, push and pull: the remote's header line, ref updates and errors; progress dropped.

#include "core/utils/text_utils.hpp"
#include "plugins/vcs_git_plugin/parser/git_line_helpers.hpp"
#include "plugins/vcs_git_plugin/parser/git_output_lines.hpp"

namespace brevora {

namespace {

// An error of the command or of the remote side: a failed transfer must not read as success.
bool is_transfer_error(std::string_view line) {
    if (line.starts_with("remote: ")) line.remove_prefix(8);
    return line.starts_with("error:") || line.starts_with("fatal:");
}

}  // namespace

GitParseResult parse_git_transfer_output(std::string_view text, std::string_view header_prefix) {
    GitLines out;
    bool header_taken = false;
    for_each_trimmed_line(text, [&](std::string_view line) {
        if (starts_with_ignore_ascii_case(line, "git ") || is_git_transfer_noise(line)) return;
        if (!header_taken && line.starts_with(header_prefix)) {
            header_taken = true;
            out.emplace_back(raw_line(line));
        } else if (contains(line, " -> ") || is_transfer_error(line)) {
            // Ref updates ("a1..b2  main -> main"), new and deleted refs, rejections.
            out.emplace_back(raw_line(line));
        }
    });
    return records_or_nothing(std::move(out));
}

GitParseResult GitFetchParser::parse(std::string_view text) const { return parse_git_transfer_output(text, "From "); }

GitParseResult GitPushParser::parse(std::string_view text) const { return parse_git_transfer_output(text, "To "); }

GitParseResult GitPullParser::parse(std::string_view text) const {
    GitLines out;
    for_each_trimmed_line(text, [&](std::string_view line) {
        if (starts_with_ignore_ascii_case(line, "git pull") || is_git_transfer_noise(line)) return;
        // "Updating a1b2..c3d4" names only the commit range.
        if (line.starts_with("Updating ") && !line.ends_with('.')) return;
        out.emplace_back(raw_line(line));
    });
    return records_or_nothing(std::move(out));
}

}  // namespace brevora
