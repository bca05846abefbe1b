#pragma once
// Claims by a tool's own lines: a fixed list of literals finds the lines worth reading, and only
// those lines are read, each once, so that a tool's word inside foreign text hands it nothing.
//
//   constinit const Lazy<LiteralMatcher> g_literals{[] { return LiteralMatcher({"TASK [", "ansible-playbook"}); }};
//   bool claims(std::string_view text) {
//       return holds_tool_line(text, *g_literals, [](const ToolLine& line) {
//           return is_banner(line.text) || runs_command(line, "ansible-playbook");
//       });
//   }

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string_view>
#include <utility>

#include "core/utils/line_table.hpp"
#include "core/utils/literal_matcher.hpp"
#include "core/utils/shell_prompt.hpp"
#include "core/utils/unicode.hpp"

namespace brevora {

// A line of a text that holds one of the literals a claim looks for: lines end at "\n", a "\r"
// before it dropped.
struct ToolLine {
    std::string_view text;       // the line without the white space that opens it and its line break
    std::string_view following;  // the text after the line's break

    // `text` behind a shell prompt ("$ ", "dev@box:~/api$ ") and the white space after it.
    std::string_view command() const noexcept { return trim_start(skip_shell_prompt(text)); }
};

namespace tool_line_detail {

// Where the line around an occurrence at [at, at_end) starts (looked for back to `floor`, a
// line start) and ends (its break, or the end of the text).
struct LineSpan {
    std::size_t start;
    std::size_t end;
};

// Where the line break at or after `from` stands (the end of the text when there is none).
inline std::size_t line_end(std::string_view text, std::size_t from) noexcept {
    const void* const newline = std::memchr(text.data() + from, '\n', text.size() - from);
    return newline == nullptr ? text.size() : static_cast<std::size_t>(static_cast<const char*>(newline) - text.data());
}

inline LineSpan line_around(std::string_view text, std::size_t floor, std::size_t at, std::size_t at_end) noexcept {
    const auto* const feed_before = static_cast<const char*>(memrchr(text.data() + floor, '\n', at - floor));
    const std::size_t start = feed_before == nullptr ? floor : static_cast<std::size_t>(feed_before - text.data()) + 1;
    return {start, line_end(text, at_end)};
}

// Where the lines around occurrences found in ascending order stand: read from the text's line
// table where it has one (asked when the first occurrence is), else searched for.
class LineLocator {
public:
    LineLocator(std::string_view text, LineTable* table) noexcept : text_(text), table_(table) {}

    // line_around, for an occurrence after those asked for before.
    LineSpan around(std::size_t floor, std::size_t at, std::size_t at_end) {
        if (table_ != nullptr) {
            feeds_ = std::exchange(table_, nullptr)->feeds_of(text_);
            next_ = feeds_.begin();
        }
        if (feeds_.empty()) return line_around(text_, floor, at, at_end);
        next_ = std::lower_bound(next_, feeds_.end(), at);
        const std::size_t after_feed = next_ == feeds_.begin() ? 0 : *(next_ - 1) + std::size_t{1};
        return {std::max(floor, after_feed), end_from(next_, at_end)};
    }

private:
    using Feed = std::span<const std::uint32_t>::iterator;

    // The first line feed at or after `from`, looked for from `first` on (the text's end when none).
    std::size_t end_from(Feed first, std::size_t from) const noexcept {
        const Feed feed = std::lower_bound(first, feeds_.end(), from);
        return feed == feeds_.end() ? text_.size() : *feed;
    }

    std::string_view text_;
    LineTable* table_;  // until its line feeds are read
    std::span<const std::uint32_t> feeds_;
    Feed next_{};  // no line feed before it stands at or after the occurrences still to come
};

// The line of a span, as a ToolLine.
inline ToolLine tool_line(std::string_view text, LineSpan span) noexcept {
    const std::string_view line = text.substr(span.start, span.end - span.start);
    return {trim_start(line.ends_with('\r') ? line.substr(0, line.size() - 1) : line),
            text.substr(std::min(span.end + 1, text.size()))};
}

}  // namespace tool_line_detail

// The words a tool's own output most often opens with: a text that opens with one of them, or
// with one of them behind a "$ " prompt, has its first line read before any search.
class ToolLineOpenings {
public:
    constexpr explicit ToolLineOpenings(std::span<const std::string_view> words) noexcept : words_(words) {
        for (const std::string_view word : words) first_bytes_[static_cast<unsigned char>(word.front())] = true;
    }

    bool open(std::string_view text) const noexcept {
        if (text.size() > 2 && text[0] == '$' && text[1] == ' ') text.remove_prefix(2);
        if (text.empty() || !first_bytes_[static_cast<unsigned char>(text.front())]) return false;
        // The words are constants: compared as bytes of a known length, in place.
        return std::any_of(words_.begin(), words_.end(), [&](std::string_view word) {
            return word.front() == text.front() && text.size() >= word.size() &&
                   std::memcmp(text.data(), word.data(), word.size()) == 0;
        });
    }

private:
    std::span<const std::string_view> words_;
    std::array<bool, 256> first_bytes_{};
};

namespace tool_line_detail {

// holds_tool_line over the lines from `from`, a line start.
template <class IsToolLine>
bool holds_tool_line_from(std::string_view text, std::size_t from, const LiteralMatcher& literals,
                          IsToolLine& is_tool_line, LineLocator& locator) {
    while (from < text.size()) {
        const std::optional<LiteralMatch> found = literals.find_at(text, from);
        if (!found) return false;
        const LineSpan span = locator.around(from, found->start, found->end);
        if (is_tool_line(tool_line(text, span))) return true;
        from = span.end + 1;
    }
    return false;
}

}  // namespace tool_line_detail

// Whether `is_tool_line` holds for one of the lines of `text` that hold one of the literals of
// `literals`. Each such line is asked once, whichever of them it holds and however many; the
// scan is linear in the text as long as `is_tool_line` reads the line and a bounded part of what
// follows it. Allocates nothing where `is_tool_line` allocates nothing. The lines are read from
// `table`, the text's line table, where there is one (a slice's), else searched for.
template <class IsToolLine>
bool holds_tool_line(std::string_view text, const LiteralMatcher& literals, IsToolLine&& is_tool_line,
                     LineTable* table = nullptr) {
    tool_line_detail::LineLocator locator(text, table);
    return tool_line_detail::holds_tool_line_from(text, 0, literals, is_tool_line, locator);
}

// The same answer, where `is_tool_line` holds only for lines that hold one of the literals: a text
// that `openings` open has its first line asked first, which spares the search where a tool's
// output opens with its own line, and the search begins after it.
template <class IsToolLine>
bool holds_tool_line(std::string_view text, const LiteralMatcher& literals, const ToolLineOpenings& openings,
                     IsToolLine&& is_tool_line) {
    tool_line_detail::LineLocator locator(text, nullptr);
    if (!openings.open(text)) return tool_line_detail::holds_tool_line_from(text, 0, literals, is_tool_line, locator);
    const std::size_t first_end = tool_line_detail::line_end(text, 0);
    return is_tool_line(tool_line_detail::tool_line(text, {0, first_end})) ||
           tool_line_detail::holds_tool_line_from(text, first_end + 1, literals, is_tool_line, locator);
}

namespace tool_line_detail {

// Whether `text` opens with `word` (not empty) as its first word, cut at blanks and tabs.
constexpr bool opens_with_word(std::string_view text, std::string_view word) noexcept {
    return text.starts_with(word) && (text.size() == word.size() || is_blank_or_tab(text[word.size()]));
}

}  // namespace tool_line_detail

// Whether `command` runs `program` (its first word, exact case), with one of `subcommands`
// as its second word (words cut at blanks and tabs); with no subcommands, whatever follows the
// program. Inline, so that the words a caller names are compared as the constants they are.
inline bool runs_command(std::string_view command, std::string_view program,
                         std::span<const std::string_view> subcommands = {}) noexcept {
    if (!tool_line_detail::opens_with_word(command, program)) return false;
    if (subcommands.empty()) return true;
    std::size_t at = program.size();
    while (at < command.size() && is_blank_or_tab(command[at])) ++at;
    const std::string_view rest = command.substr(at);
    return std::any_of(subcommands.begin(), subcommands.end(),
                       [&](std::string_view subcommand) { return tool_line_detail::opens_with_word(rest, subcommand); });
}

// The same for the command of a line behind its shell prompt (ToolLine::command).
inline bool runs_command(const ToolLine& line, std::string_view program,
                         std::span<const std::string_view> subcommands = {}) noexcept {
    return runs_command(line.command(), program, subcommands);
}

}  // namespace brevora
