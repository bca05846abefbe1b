// git blame in its default form: "hash (author date time zone line) code" lines grouped into
// runs of one commit and author, the hash shortened, the zone left out.

#include <fmt/format.h>

#include <optional>
#include <string>
#include <vector>

#include "core/utils/text_utils.hpp"
#include "plugins/vcs_git_plugin/parser/git_line_helpers.hpp"
#include "plugins/vcs_git_plugin/parser/git_output_lines.hpp"

namespace brevora {

namespace {

constexpr std::size_t kMinCandidateBytes = 7;
constexpr std::size_t kMinBlockParts = 4;

// One blame line taken apart; the views point into the line.
struct BlameRecord {
    std::string_view hash;
    std::string author;
    std::string_view date;
    std::string_view time;
    std::string_view line_number;
    std::string_view code;
};

// "+0100", "-0530": a sign and four ASCII digits.
bool is_zone(std::string_view part) {
    if (part.size() != 5 || (part[0] != '+' && part[0] != '-')) return false;
    for (std::size_t i = 1; i < 5; ++i) {
        if (!is_ascii_digit(part[i])) return false;
    }
    return true;
}

// The trimmed lines that the blame rules read: blank lines and the echoed command are left out.
template <class OnLine>
void for_each_blame_line(std::string_view text, OnLine&& on_line) {
    for_each_trimmed_line(text, [&](std::string_view line) {
        if (!starts_with_ignore_ascii_case(line, "git blame")) on_line(line);
    });
}

std::optional<BlameRecord> parse_blame_record(std::string_view line) {
    const std::size_t space = line.find(' ');
    if (space == std::string_view::npos) return std::nullopt;
    const std::string_view rest = trim(line.substr(space + 1));
    if (!rest.starts_with('(')) return std::nullopt;
    const std::size_t close = rest.find(')');
    if (close == std::string_view::npos) return std::nullopt;
    const std::vector<std::string_view> parts = split_whitespace(rest.substr(1, close - 1));
    if (parts.size() < kMinBlockParts) return std::nullopt;

    BlameRecord record;
    record.hash = line.substr(0, space);
    record.code = trim(rest.substr(close + 1));
    std::size_t end = parts.size() - 1;
    record.line_number = parts[end];
    if (is_zone(parts[end - 1])) --end;
    record.time = parts[end - 1];
    record.date = parts[end - 2];
    for (std::size_t i = 0; i + 2 < end; ++i) {
        if (i > 0) record.author += ' ';
        record.author += parts[i];
    }
    if (const std::size_t at = record.author.find('@'); at != std::string::npos) record.author.resize(at);
    return record;
}

}  // namespace

GitParseResult GitBlameParser::parse(std::string_view text) const {
    std::vector<std::string_view> candidates;
    for_each_blame_line(text, [&](std::string_view line) {
        const std::size_t space = line.find(' ');
        if (space != std::string_view::npos && space >= kMinCandidateBytes) candidates.push_back(line.substr(0, space));
    });
    const HashAbbreviations table = build_hash_abbreviations(candidates);

    GitLines out;
    // The run key: the full hash and the author of the last group head (a hash is never empty).
    std::string_view run_hash;
    std::string run_author;
    for_each_blame_line(text, [&](std::string_view line) {
        std::optional<BlameRecord> record = parse_blame_record(line);
        if (!record) {
            out.emplace_back(gitline::Text{std::string(line)});
            return;
        }
        const std::string_view code = record->code.empty() ? std::string_view("<BLANK>") : record->code;
        if (record->hash == run_hash && record->author == run_author) {
            out.emplace_back(gitline::RawLine{fmt::format("^ {} {}", record->line_number, code)});
            return;
        }
        out.emplace_back(gitline::RawLine{fmt::format("{} @{} {} {} {} {}", abbreviated_hash(table, record->hash),
                                                      record->author, record->date, record->time,
                                                      record->line_number, code)});
        run_hash = record->hash;
        run_author = std::move(record->author);
    });
    return records_or_nothing(std::move(out));
}

}  // namespace brevora
