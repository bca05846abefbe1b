#include "plugins/shell_session_plugin/parser/posix_prompt.hpp"

#include "core/utils/unicode.hpp"

namespace brevora {

namespace {

constinit const LazyRegex kPosixPrompt{R"(^(?:[\w.-]+@[\w.-]+:?\s*[~/\w.-]*\s*[%#$>]+|\+)\s*)"};

// The ASCII members of the pattern's classes.
bool is_name_char(char c) noexcept { return is_ascii_alphanumeric(c) || c == '_' || c == '.' || c == '-'; }
bool is_path_char(char c) noexcept { return is_name_char(c) || c == '~' || c == '/'; }
bool is_prompt_char(char c) noexcept { return c == '%' || c == '#' || c == '$' || c == '>'; }

// Reads runs of ASCII bytes from the line start. A byte beyond ASCII stops it undecided: the
// pattern's \w and \s take Unicode characters, so the pattern reads such a line.
class PromptReader {
public:
    explicit PromptReader(std::string_view line) noexcept : line_(line) {}

    // Steps over the run of bytes that `take` accepts; its length.
    std::size_t skip(bool (*take)(char) noexcept) noexcept {
        const std::size_t start = at_;
        while (at_ < line_.size() && !undecided_) {
            if (static_cast<unsigned char>(line_[at_]) >= 0x80) {
                undecided_ = true;
            } else if (take(line_[at_])) {
                ++at_;
            } else {
                break;
            }
        }
        return at_ - start;
    }
    bool skip_byte(char c) noexcept {
        if (at_ >= line_.size() || line_[at_] != c) return false;
        ++at_;
        return true;
    }
    std::size_t at() const noexcept { return at_; }
    bool undecided() const noexcept { return undecided_; }

private:
    std::string_view line_;
    std::size_t at_ = 0;
    bool undecided_ = false;
};

// The end of the prompt as the pattern reads ASCII bytes, or nothing. Every quantifier is
// greedy and no class shares a byte with the class that follows it, except the name and path
// classes: handing name bytes to the path leaves the path's end where it was. So the first way
// the pattern tries is its only candidate, and the match ends where the greedy runs end.
std::optional<std::size_t> read_prompt(PromptReader& reader) {
    if (reader.skip_byte('+')) {
        reader.skip(is_ascii_white_space);
        return reader.at();
    }
    if (reader.skip(is_name_char) == 0 || !reader.skip_byte('@')) return std::nullopt;
    if (reader.skip(is_name_char) == 0) return std::nullopt;
    reader.skip_byte(':');
    reader.skip(is_ascii_white_space);
    reader.skip(is_path_char);
    reader.skip(is_ascii_white_space);
    if (reader.skip(is_prompt_char) == 0) return std::nullopt;
    reader.skip(is_ascii_white_space);
    return reader.at();
}

// Whether the pattern can match at all: a trace line's "+", or a user name that runs from the
// line start to an "@" (any byte beyond ASCII may be part of one).
bool may_start_posix_prompt(std::string_view line) noexcept {
    if (line.starts_with('+')) return true;
    std::size_t at = 0;
    while (at < line.size() && (is_name_char(line[at]) || static_cast<unsigned char>(line[at]) >= 0x80)) ++at;
    return at > 0 && at < line.size() && line[at] == '@';
}

}  // namespace

const Regex& posix_prompt_pattern() { return *kPosixPrompt; }

std::optional<std::size_t> posix_prompt_end(std::string_view line) {
    PromptReader reader(line);
    const std::optional<std::size_t> end = read_prompt(reader);
    if (!reader.undecided()) return end;
    if (!may_start_posix_prompt(line)) return std::nullopt;
    const std::optional<RegexMatch> match = kPosixPrompt->find(line);
    if (!match) return std::nullopt;
    return match->end;
}

}  // namespace brevora
