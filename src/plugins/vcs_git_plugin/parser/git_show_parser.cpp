// git show: each commit's header and message folded into one summary line where the header
// closes, then the patch without its file headers.

#include <string>
#include <vector>

#include "core/utils/text_utils.hpp"
#include "plugins/vcs_git_plugin/parser/git_line_helpers.hpp"
#include "plugins/vcs_git_plugin/parser/git_output_lines.hpp"

namespace brevora {

namespace {

// The commit header being read; the hash is empty while none is open.
struct OpenCommit {
    std::string hash;
    std::string author;
    std::string date;
    std::vector<std::string> message_lines;

    void flush(GitLines& out, const HashAbbreviations& table) {
        flush_git_show_commit(out, hash, author, date, message_lines, table);
    }
};

// "commit 1a2b3c4 (HEAD -> main)" opens "1a2b3c4": the rest up to its first space.
std::string_view commit_line_hash(std::string_view line) {
    const std::string_view rest = line.substr(7);
    return rest.substr(0, rest.find(' '));
}

}  // namespace

GitParseResult GitShowParser::parse(std::string_view text) const {
    const std::vector<std::string_view> hashes = collect_commit_hashes(text);
    const HashAbbreviations table = build_hash_abbreviations(hashes);
    GitLines out;
    OpenCommit commit;
    for_each_trimmed_line(text, [&](std::string_view line) {
        if (starts_with_ignore_ascii_case(line, "git show")) return;
        if (line.starts_with("commit ")) {
            commit.flush(out, table);
            commit.hash = commit_line_hash(line);
        } else if (line.starts_with("Author:")) {
            commit.author = extract_author_local(line);
        } else if (line.starts_with("Date:")) {
            commit.date = normalize_git_datetime(line);
        } else if (line.starts_with("diff --git ")) {
            commit.flush(out, table);
            if (const std::size_t b = line.find(" b/"); b != std::string_view::npos) {
                out.emplace_back(gitline::RawLine{"DIFF://" + std::string(trim(line.substr(b + 3)))});
            }
        } else if (line.starts_with("--- ") || line.starts_with("+++ ") || line.starts_with("index ")) {
            return;
        } else if (!commit.hash.empty() && !line.starts_with("@@ ")) {
            commit.message_lines.emplace_back(line);
        } else {
            out.emplace_back(raw_line(line));
        }
    });
    commit.flush(out, table);
    return records_or_nothing(std::move(out));
}

}  // namespace brevora
