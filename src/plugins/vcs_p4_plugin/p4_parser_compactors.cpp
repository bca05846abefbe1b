/*
 * Turns parser output into the final compact text. Each compactor runs a parser object through
 * process_parser and puts the command line back in front. The dirs and labels compactors add a
 * second text pass in between, which works on the parser's rendered lines and is kept only when it
 * saves bytes.
 */
#include "plugins/vcs_p4_plugin/p4_parser_compactors.hpp"

#include <algorithm>
#include <array>

#include "core/utils/lines.hpp"
#include "core/utils/text_pieces.hpp"
#include "core/utils/text_utils.hpp"
#include "core/utils/unicode.hpp"
#include "core/utils/utf8.hpp"
#include "plugins/vcs_line_grammar/vcs_parser_frame.hpp"
#include "plugins/vcs_p4_plugin/p4_commands.hpp"
#include "plugins/vcs_p4_plugin/p4_parsers.hpp"

namespace brevora {

namespace {

std::string parsed_under_command_line(const VcsCommandParser& parser, std::string_view text) {
    return prepend_command_line(text, vcs_p4_plugin::process_parser(parser, text));
}

// A directory line of the dirs listing: a trimmed line beginning "//" without a blank.
bool is_depot_dir_line(std::string_view t) noexcept { return t.starts_with("//") && !contains(t, ' '); }

// The four-iterator mismatch stops at the end of the shorter text, so neither order of lengths
// reads too far. The result is a view into `a`.
std::string_view common_prefix(std::string_view a, std::string_view b) noexcept {
    const auto [end_a, end_b] = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
    return a.substr(0, static_cast<std::size_t>(end_a - a.begin()));
}

// Works in two passes: the first finds the prefix shared by the path lines, the second writes each
// line without it. "//depot/main", "//depot/rel" and "//depot/dev" take 36 bytes with their inner
// line ends; "root: //depot/" and the three names take 28, so the factored form wins.
std::string factor_depot_prefix(std::string body) {
    std::size_t line_total = 0;
    std::size_t path_total = 0;
    std::string_view prefix;  // the running common prefix of the path lines
    for (const std::string_view line : lines(body)) {
        ++line_total;
        const std::string_view t = trim(line);
        if (!is_depot_dir_line(t)) continue;
        prefix = path_total++ == 0 ? t : common_prefix(prefix, t);
    }
    if (line_total < 2 || path_total < 2) return body;
    const std::size_t slash = prefix.rfind('/');
    // Paths such as "//a" and "//b" share just the leading "//", whose last slash is at index 1,
    // so there is no directory to factor out.
    if (slash == std::string_view::npos || slash <= 1) return body;
    // Cutting after a slash keeps names whole: "//depot/rel1" and "//depot/rel2" agree up to
    // "//depot/rel", but the root becomes "//depot/".
    prefix = prefix.substr(0, slash + 1);
    std::string factored = "root: ";
    factored += prefix;
    factored += '\n';
    for (const std::string_view line : lines(body)) {
        const std::string_view t = trim(line);
        if (is_depot_dir_line(t)) {
            // The substr stays in range because this loop picks lines by the same test as the
            // first, so each picked line begins with the prefix.
            const std::string_view name = trim_start_repeats(t.substr(prefix.size()), "/");
            factored += name.empty() ? std::string_view(".\n") : name;
        } else {
            factored += t;
        }
        factored += '\n';
    }
    // `prefix` points into `body`, so `body` must stay untouched until the factored text is
    // complete. On equal size the plain lines win.
    return factored.size() < body.size() ? std::move(factored) : std::move(body);
}

// A labels line with its clock time cut to hours and minutes, or none to keep it as it is.
std::optional<std::string> shortened_label_time(std::string_view line) {
    std::array<std::string_view, 4> first;
    std::size_t count = 0;
    for (const std::string_view word : whitespace_words(line)) {
        if (count < first.size()) first[count] = word;
        if (++count == first.size()) break;
    }
    if (count < 4 || !contains(first[1], '/')) return std::nullopt;
    const std::string_view time = first[2];
    // Eight bytes with two colons are taken as a clock time; the digits themselves are not
    // checked.
    if (time.size() != 8 || std::count(time.begin(), time.end(), ':') != 2 || !is_char_boundary(time, 5)) {
        return std::nullopt;
    }
    std::string out;
    std::size_t index = 0;
    // A shortened line is rebuilt from its words, so its runs of blanks shrink to one as well.
    for (const std::string_view word : whitespace_words(line)) {
        if (index != 0) out += ' ';
        out += index++ == 2 ? word.substr(0, 5) : word;
    }
    return out;
}

// The labels step: every line of `body` with its clock time shortened, the text's final line end
// kept or left out as the text has it; the text itself when that is not shorter.
std::string shorten_label_times(const std::string& body, std::string_view text) {
    std::string out;
    for (const std::string_view line : lines(body)) {
        if (std::optional<std::string> shortened = shortened_label_time(line)) {
            out += *shortened;
        } else {
            out += line;
        }
        out += '\n';
    }
    if (!text.ends_with('\n') && !out.empty()) out.pop_back();
    // The size is measured against the input, not `body`, so when nothing is saved the parser's
    // changes are given up too.
    return out.size() < text.size() ? std::move(out) : std::string(text);
}

}  // namespace

std::string compact_p4_info(std::string_view text) { return parsed_under_command_line(P4InfoParser{}, text); }

std::string compact_p4_where(std::string_view text) { return parsed_under_command_line(P4WhereParser{}, text); }

std::string compact_p4_unshelve(std::string_view text) { return parsed_under_command_line(P4UnshelveParser{}, text); }

std::string compact_p4_resolve(std::string_view text) { return parsed_under_command_line(P4ResolveParser{}, text); }

std::string compact_p4_revert(std::string_view text) { return parsed_under_command_line(P4RevertParser{}, text); }

std::string compact_p4_dirs(std::string_view text) {
    return prepend_command_line(text, factor_depot_prefix(vcs_p4_plugin::process_parser(P4DirsParser{}, text)));
}

std::string compact_p4_labels(std::string_view text) {
    return prepend_command_line(text, shorten_label_times(vcs_p4_plugin::process_parser(P4LabelsParser{}, text), text));
}

}  // namespace brevora
