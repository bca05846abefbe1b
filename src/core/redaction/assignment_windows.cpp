#include "core/redaction/assignment_windows.hpp"

#include <algorithm>

#include "core/redaction/value_reading.hpp"
#include "core/utils/unicode.hpp"

namespace brevora {

namespace {

constexpr std::size_t kNoAssignment = static_cast<std::size_t>(-1);
// Windows closer than this are searched as one: a search costs more to start than to run over
// that many bytes.
constexpr std::size_t kJoinedGap = 64;

// White space in ASCII; the pattern also takes the white space outside ASCII.
bool is_space_or_beyond_ascii(char c) { return is_ascii_white_space(c) || static_cast<unsigned char>(c) >= 0x80; }
// The bytes that always end a value.
bool ends_value(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ',' || is_quote(c) || c == '}' ||
           c == ']';
}

}  // namespace

bool AssignmentWindows::may_follow(std::size_t end) {
    if (end >= run_from_ && end <= run_end_) return follows_;
    run_from_ = end;
    while (run_from_ > 0 && is_secret_name_byte(text_[run_from_ - 1])) --run_from_;
    run_end_ = end;
    while (run_end_ < text_.size() && is_secret_name_byte(text_[run_end_])) ++run_end_;
    const std::size_t to = assignment_end(run_end_);
    follows_ = to != kNoAssignment;
    if (follows_) add_window(run_from_ > 0 && is_quote(text_[run_from_ - 1]) ? run_from_ - 1 : run_from_, to);
    return follows_;
}

std::size_t AssignmentWindows::assignment_end(std::size_t at) {
    const std::size_t size = text_.size();
    // The name's closing quote, perhaps escaped as a JSON string writes it.
    if (at + 1 < size && text_[at] == '\\' && text_[at + 1] == '"') ++at;
    if (at < size && is_quote(text_[at])) ++at;
    while (at < size && is_ascii_white_space(text_[at])) ++at;
    if (at == size) return kNoAssignment;
    if (static_cast<unsigned char>(text_[at]) >= 0x80) {
        complete_ = false;
        return size;
    }
    if (text_[at] != ':' && text_[at] != '=') return kNoAssignment;
    ++at;
    // A byte outside ASCII that is no white space cannot start the value, so taking it as white
    // space only lengthens the window.
    while (at < size && is_space_or_beyond_ascii(text_[at])) ++at;
    if (at < size && is_quote(text_[at])) {
        const char quote = text_[at];
        ++at;
        return std::max(value_end(at), quoted_end(at, quote));
    }
    // A quote escaped as a JSON string writes it opens a quoted value too.
    if (at + 1 < size && text_[at] == '\\' && text_[at + 1] == '"') return std::max(value_end(at), quoted_end(at + 2, '"'));
    return value_end(at);
}

std::size_t AssignmentWindows::value_end(std::size_t at) {
    // A value may hold further key words and assignments: those that start within the value
    // walked last end where it ends.
    if (at < value_from_ || at > value_end_) {
        value_from_ = at;
        value_end_ = at;
        while (value_end_ < text_.size() && !ends_value(text_[value_end_])) ++value_end_;
    }
    return value_end_;
}

std::size_t AssignmentWindows::quoted_end(std::size_t at, char quote) {
    // Values start in increasing order: one that starts before the last end found shares it (and
    // counts as holding a blank if the longer value did).
    std::size_t& last = quoted_end_[quote == '"' ? 0 : 1];
    if (at < last) return last;
    // Read as the rules read a quoted value (quoted_text), from its opening quote before `at`.
    const std::optional<QuotedText> quoted = quoted_text(text_, at - 1);
    const std::size_t end = quoted ? quoted->content.to : std::min(text_.find('\n', at), text_.size());
    quoted_blanks_ |= text_.substr(at, end - at).find_first_of(" \t") != std::string_view::npos;
    last = quoted ? quoted->end : end;
    return last;
}

void AssignmentWindows::add_window(std::size_t from, std::size_t to) {
    if (!windows_.empty() && from <= windows_.back().to + kJoinedGap) {
        if (to > windows_.back().to) windows_.back().to = to;
        return;
    }
    windows_.push_back({from, to});
}

}  // namespace brevora
