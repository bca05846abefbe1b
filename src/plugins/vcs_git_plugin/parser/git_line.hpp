#pragma once
// GitLine, one line of compacted git output as every git output parser returns it, and its
// rendering into the compact line grammar ("BR:main", "M src/a.rs", "CH:1a2b3c4d5e" ...).

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace brevora {

// The thirteen kinds of GitLine, in their fixed order. Every record owns its texts.
namespace gitline {
struct Section { std::string text; };                    // "[{text}]"
struct Branch { std::string name; };                     // "BR:{name}"
struct Change {                                          // "{marker} {text}", or "{text}"
    std::string text;
    std::optional<std::string> marker;                   // absent and empty differ
};
struct Status { std::string label; std::string text; };  // "[{label}] {text}"
struct DiffHeader { std::string old_file; std::string new_file; };  // "--- {old}\n+++ {new}"
struct Message { std::string text; };                    // "{text}"
struct Author { std::string text; };                     // "OW:@{local part}" of a whole "Author:" line
struct Date { std::string text; };                       // "DT:{normalised}" of a whole "Date:" line
struct Commit { std::string hash; };                     // "CH:{short hash}"
struct DiffStat { std::string text; };                   // "{text}"
struct Text { std::string text; };                       // "{text}", a line kept as printed
struct RawLine { std::string text; };                    // "{text}", already in compact form
struct CommitSummary {                                   // "CH:{} OW:@{} DT:{} CM:{}"
    std::string hash;
    std::string author;
    std::string date;
    std::string message;
};
}  // namespace gitline

using GitLine = std::variant<gitline::Section, gitline::Branch, gitline::Change, gitline::Status,
                             gitline::DiffHeader, gitline::Message, gitline::Author, gitline::Date,
                             gitline::Commit, gitline::DiffStat, gitline::Text, gitline::RawLine,
                             gitline::CommitSummary>;
using GitLines = std::vector<GitLine>;

// The display form of one record, without a line end of its own (a DiffHeader spans two lines).
// Never fails.
std::string render_git_line(const GitLine& line);

// The first 10 bytes of a hash, or the whole hash when it has 10 bytes or fewer; a cut that
// would split a character is moved back to the character's start.
std::string_view short_commit_hash(std::string_view hash) noexcept;

}  // namespace brevora
