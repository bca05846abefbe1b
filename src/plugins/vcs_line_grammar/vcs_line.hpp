#pragma once
// One line of the compact VCS line grammar, and the interface of the per-command parser objects
// of the Subversion, Mercurial, Perforce, CVS, Bazaar, Fossil and Darcs modules that return them.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace brevora {

// The thirteen kinds, in the order of their tag values 0 to 12.
enum class VcsLineKind : std::uint8_t {
    Section,     // a heading label, printed in brackets
    Branch,      // a branch name
    Change,      // an optional one-character change code (marker) and the changed item
    Status,      // a status word or label (text), then the path or value it applies to (text2)
    DiffHeader,  // the old (text) and the new (text2) file name of a diff
    Message,     // a commit message or summary line
    Author,      // an author as found in the output; it may still begin with "Author:"
    Date,        // a date as found in the output
    Commit,      // a revision, change-set or commit identifier
    DiffStat,    // a diff statistics line
    Text,        // a kept line
    RawLine,     // a kept line, such as hunk content with its leading sign or blank
    Other,       // a kept line that fits no other kind
};

// A line owns its texts (UTF-8). `marker` is used by Change only, `text2` by Status and
// DiffHeader only; a parser may still change the text of a line it has produced until it returns.
struct VcsLine {
    VcsLineKind kind = VcsLineKind::Text;
    std::optional<char32_t> marker;
    std::string text;
    std::string text2;

    static VcsLine of(VcsLineKind kind, std::string text) { return {kind, std::nullopt, std::move(text), {}}; }
    static VcsLine section(std::string text) { return of(VcsLineKind::Section, std::move(text)); }
    static VcsLine branch(std::string text) { return of(VcsLineKind::Branch, std::move(text)); }
    static VcsLine change(std::optional<char32_t> marker, std::string text) {
        return {VcsLineKind::Change, marker, std::move(text), {}};
    }
    static VcsLine status(std::string text, std::string text2) {
        return {VcsLineKind::Status, std::nullopt, std::move(text), std::move(text2)};
    }
    static VcsLine diff_header(std::string old_name, std::string new_name) {
        return {VcsLineKind::DiffHeader, std::nullopt, std::move(old_name), std::move(new_name)};
    }
    static VcsLine message(std::string text) { return of(VcsLineKind::Message, std::move(text)); }
    static VcsLine author(std::string text) { return of(VcsLineKind::Author, std::move(text)); }
    static VcsLine date(std::string text) { return of(VcsLineKind::Date, std::move(text)); }
    static VcsLine commit(std::string text) { return of(VcsLineKind::Commit, std::move(text)); }
    static VcsLine diff_stat(std::string text) { return of(VcsLineKind::DiffStat, std::move(text)); }
    static VcsLine text_line(std::string text) { return of(VcsLineKind::Text, std::move(text)); }
    static VcsLine raw_line(std::string text) { return of(VcsLineKind::RawLine, std::move(text)); }
    static VcsLine other(std::string text) { return of(VcsLineKind::Other, std::move(text)); }

    bool operator==(const VcsLine&) const = default;
};

using VcsLines = std::vector<VcsLine>;

// A per-command parser object ("svn update", "fossil timeline"): no data, no state, created
// once and shared read-only, held by reference to this interface.
class VcsCommandParser {
public:
    virtual ~VcsCommandParser() = default;
    // The lines of the whole output of one command, in output order; none when the output is
    // not this parser's (the caller then keeps the text unchanged). Never an empty list.
    virtual std::optional<VcsLines> parse(std::string_view text) const = 0;
};

}  // namespace brevora
