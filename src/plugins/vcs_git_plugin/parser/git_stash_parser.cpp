// git stash (push, pop, apply, show): the confirmation and the diffstat are kept here; every
// other line goes on to the status parser, whose records follow.

#include <string>

#include "core/utils/text_utils.hpp"
#include "plugins/vcs_git_plugin/parser/git_line_helpers.hpp"
#include "plugins/vcs_git_plugin/parser/git_output_lines.hpp"

namespace brevora {

GitParseResult GitStashParser::parse(std::string_view text) const {
    GitLines out;
    std::string leftover;
    for (const std::string_view raw : lines(text)) {
        const std::string_view line = trim(raw);
        if (line.empty() || line.starts_with("git stash")) continue;
        if (line.starts_with("Saved working directory and index state")) {
            out.emplace_back(gitline::Message{std::string(line)});
        } else if (contains(line, '|') && (contains(line, '+') || contains(line, '-'))) {
            out.emplace_back(raw_line(line));
        } else if (is_diffstat_summary(line)) {
            out.emplace_back(gitline::RawLine{shorten_diffstat_words(line)});
        } else {
            leftover += raw;
            leftover += '\n';
        }
    }
    if (GitParseResult status = GitStatusParser{}.parse(leftover)) {
        for (GitLine& record : *status) out.push_back(std::move(record));
    }
    return records_or_nothing(std::move(out));
}

}  // namespace brevora
