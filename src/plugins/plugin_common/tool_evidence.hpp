#pragma once
// Claims on a tool's evidence: the kinds of its own lines a text holds, so that one line of it
// pasted, quoted or echoed into other output never hands that output to the tool's summary.
//
//   enum : unsigned { kCommand = 1, kBanner = 2, kResult = 4 };
//   unsigned kinds_of(const EvidenceLine& line, ShellTranscript& shell) { ... }
//   bool claims(std::string_view text) {
//       return holds_tool_evidence(text, *g_literals, kinds_of, [](unsigned kinds) { return std::popcount(kinds) >= 2; });
//   }

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

#include "core/utils/line_table.hpp"
#include "core/utils/lines.hpp"
#include "core/utils/literal_matcher.hpp"
#include "core/utils/shell_prompt.hpp"
#include "core/utils/unicode.hpp"
#include "plugins/plugin_common/tool_line_claim.hpp"

namespace brevora {

// A line of a text that holds one of the literals a claim looks for.
struct EvidenceLine {
    std::string_view written;    // the line as written, without its line break (a "\r" before it dropped)
    std::string_view text;       // `written` without the white space that opens it
    std::string_view following;  // the text after the line's break

    bool indented() const noexcept { return written.size() != text.size(); }
};

// The command lines of a slice. A command stands at its line's start, behind "$ ", "% " or a
// prompt that shows a user and host ("dev@box:~/infra$ "); behind "# " only where the slice is
// such a transcript (a root shell), since elsewhere "# " opens a comment. An indented line is no
// command line (a README's example, a quoted command).
class ShellTranscript {
public:
    // `table`: the text's line table, where it has one.
    explicit ShellTranscript(std::string_view text, LineTable* table = nullptr) noexcept : text_(text), table_(table) {}

    // The command the line runs, or nothing when it is no command line.
    std::optional<std::string_view> command(const EvidenceLine& line) {
        if (line.indented()) return std::nullopt;
        const std::string_view written = line.text;
        if (written.starts_with("# ") && !shows_user_host()) return std::nullopt;
        return trim_start(skip_shell_prompt(written));
    }

    // Whether a command line of the slice runs `program` (exact case) with one of `subcommands`
    // as its next word (any word when there are none).
    bool runs(const EvidenceLine& line, std::string_view program,
              std::span<const std::string_view> subcommands = {}) {
        const std::optional<std::string_view> found = command(line);
        if (!found) return false;
        // runs_command reads the command behind its prompt; the prompt is already gone here.
        return runs_command(ToolLine{*found, {}}, program, subcommands);
    }

private:
    // Whether some line of the slice opens with a user@host prompt; read once, when a "# " line
    // first asks.
    bool shows_user_host() {
        if (user_host_ == Unknown::yet) {
            user_host_ = Unknown::no;
            // Each piece between line feeds, a "\r" before a feed kept.
            for (const std::string_view line : LineRange(text_, LineModel::SplitLf, feeds_in(table_, text_))) {
                if (shell_prompt_detail::skip_user_host_prompt(line).size() != line.size()) {
                    user_host_ = Unknown::yes;
                    break;
                }
            }
        }
        return user_host_ == Unknown::yes;
    }

    enum class Unknown : unsigned char { yet, no, yes };
    std::string_view text_;
    LineTable* table_;
    Unknown user_host_ = Unknown::yet;
};

// Whether `enough` holds for the kinds (bits) that `kinds_of(line, shell)` gives the lines of
// `text` holding one of `literals`, or-ed together. Each such line is asked once; the scan stops
// as soon as `enough` holds, and is linear in the text as long as `kinds_of` reads the line and
// a bounded part of what follows it. Allocates nothing where `kinds_of` allocates nothing.
// The lines are read from `table`, the text's line table, where there is one (a slice's), else
// searched for.
template <class KindsOf, class Enough>
bool holds_tool_evidence(std::string_view text, const LiteralMatcher& literals, KindsOf&& kinds_of,
                         Enough&& enough, LineTable* table = nullptr) {
    ShellTranscript shell(text, table);
    tool_line_detail::LineLocator locator(text, table);
    unsigned kinds = 0;
    for (std::size_t from = 0; from < text.size();) {
        const std::optional<LiteralMatch> found = literals.find_at(text, from);
        if (!found) break;
        const tool_line_detail::LineSpan span = locator.around(from, found->start, found->end);
        std::string_view written = text.substr(span.start, span.end - span.start);
        if (written.ends_with('\r')) written.remove_suffix(1);
        const EvidenceLine line{written, trim_start(written), text.substr(std::min(span.end + 1, text.size()))};
        kinds |= kinds_of(line, shell);
        if (enough(kinds)) return true;
        from = span.end + 1;
    }
    return false;
}

// The next line of `following` that is not blank, trimmed; empty when there is none within
// `reach` lines.
inline std::string_view next_non_blank_line(std::string_view following, std::size_t reach = 3) noexcept {
    for (std::size_t at = 0, taken = 0; at < following.size() && taken < reach; ++taken) {
        const std::size_t end = tool_line_detail::line_end(following, at);
        const std::string_view line = trim(following.substr(at, end - at));
        if (!line.empty()) return line;
        at = end + 1;
    }
    return {};
}

}  // namespace brevora
