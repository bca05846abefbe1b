/*
 * Supplies the line tests, field helpers and output writers that hosting renderers build on, and
 * the lookup that picks a renderer from a text's command line. Three keyword matchers, shared by
 * all callers, decide what counts as a failure; the marking functions put "!" before such a line,
 * and the callers choose whether other lines are kept or dropped. OutputLines gathers the result
 * line by line. Most tests return views into the line they are given, so the text must outlive
 * them.
 */
#include "plugins/vcs_hosting_plugin/hosting_lines.hpp"

#include <algorithm>

#include "core/plugin_config_loader/command_route.hpp"
#include "core/utils/literal_matcher.hpp"
#include "core/utils/once.hpp"
#include "core/utils/text_pieces.hpp"
#include "core/utils/text_utils.hpp"
#include "core/utils/unicode.hpp"
#include "plugins/vcs_plugin/vcs_command_line.hpp"

namespace brevora {

namespace {

LiteralMatcher case_blind_matcher(std::initializer_list<std::string_view> words) {
    return LiteralMatcher(words, LiteralMatcherOptions{.ascii_case_insensitive = true});
}

// Needs "error:" with its colon, so "error handling" is not marked here, although has_failure_word
// accepts it.
LiteralMatcher build_attention_matcher() { return case_blind_matcher({"conflict", "error:", "failed", "rejected"}); }

LiteralMatcher build_failure_word_matcher() {
    return case_blind_matcher({"error", "fatal", "panic", "exception", "uncaught"});
}

// The failure words and the attention keywords together ("error:" is covered by "error").
LiteralMatcher build_failure_report_matcher() {
    return case_blind_matcher({"error", "fatal", "panic", "exception", "uncaught", "conflict", "failed", "rejected"});
}

// Only the address of each build function is stored here, which lets constinit hold: the objects
// need no code at program start and do not depend on the order in which source files are
// initialised.
constinit Lazy<const LiteralMatcher> g_attention(&build_attention_matcher);
constinit Lazy<const LiteralMatcher> g_failure_words(&build_failure_word_matcher);
constinit Lazy<const LiteralMatcher> g_failure_reports(&build_failure_report_matcher);

// Two or more ASCII capitals and nothing else: "ID" counts, while "A", "Id" and "ID:" do not.
bool is_capital_word(std::string_view word) noexcept {
    return word.size() >= 2 && std::all_of(word.begin(), word.end(), [](char c) { return is_ascii_upper(c); });
}

bool is_header_word(std::string_view word, std::span<const std::string_view> header_words) noexcept {
    return std::any_of(header_words.begin(), header_words.end(), [&](std::string_view header) {
        return header.size() == word.size() && eq_ignore_ascii_case(word, header);
    });
}

// The pieces of a list cut at every ",", each as `keep` gives it, joined with "," again.
template <class KeepPiece>
std::string rejoin_list(std::string_view value, KeepPiece keep) {
    std::string out;
    out.reserve(value.size());
    // The loop has no condition because the last piece, the one without a comma behind it, ends
    // it. Empty pieces are kept, so "a,,b" stays "a,,b", and an empty value is one empty piece.
    for (std::size_t start = 0;;) {
        const std::size_t comma = value.find(',', start);
        out += keep(value.substr(start, comma == std::string_view::npos ? value.npos : comma - start));
        if (comma == std::string_view::npos) return out;
        out += ',';
        start = comma + 1;
    }
}

}  // namespace

// Starts a new line and returns the whole buffer for appending, so a caller must finish its line
// before the next call. The line break is written before each line but the first, which leaves
// none at the end; counting lines instead of testing for empty text keeps an empty first line
// separate.
std::string& OutputLines::line() {
    if (count_ > 0) text_ += '\n';
    ++count_;
    return text_;
}

// A false result means nothing was written and the caller must handle the line itself; that
// includes later lines with the same prefix.
bool FirstEchoedLine::write_if_first(OutputLines& out, std::string_view line) {
    if (written_ || !line.starts_with(prefix_)) return false;
    out.add(line);
    written_ = true;
    return true;
}

std::string_view strip_check_marks(std::string_view line) noexcept {
    return trim(trim_start_repeats(line, kCheckMark));
}

std::string mark_line(std::string_view line) {
    const std::string_view rest = trim_start(line);
    // A line already marked is returned without a second "!", so marking twice changes nothing: "
    // failed" gives "!failed", and so does "!failed".
    if (rest.starts_with('!')) return std::string(rest);
    std::string marked;
    marked.reserve(rest.size() + 1);
    marked += '!';
    marked += rest;
    return marked;
}

std::optional<std::string> mark_failure_line(std::string_view line) {
    if (!g_attention->is_match(line)) return std::nullopt;
    return mark_line(line);
}

// Writes the line in either case, marked or as it is, whereas add_failure_line drops a line that
// its test refuses.
void add_with_failure_mark(OutputLines& out, std::string_view line) {
    if (std::optional<std::string> marked = mark_failure_line(line)) {
        out.add(*marked);
    } else {
        out.add(line);
    }
}

bool has_failure_word(std::string_view line) { return g_failure_words->is_match(line); }

// Uses the widest word list, so it accepts whatever mark_failure_line or has_failure_word accepts.
std::optional<std::string> keep_failure_line(std::string_view line) {
    if (!g_failure_reports->is_match(line)) return std::nullopt;
    return mark_line(line);
}

void add_failure_line(OutputLines& out, std::string_view line, FailureLineTest keep) {
    if (std::optional<std::string> kept = keep(line)) out.add(*kept);
}

// Collects the marked lines instead of writing them, for a caller that must put its own record
// before them.
void add_failure_line(std::vector<std::string>& kept, std::string_view line, FailureLineTest keep) {
    if (std::optional<std::string> marked = keep(line)) kept.push_back(std::move(*marked));
}

// "[opened]" gives "opened" and "[]" gives an empty text, which is still a result and not the same
// as none.
std::optional<std::string_view> bracketed_inner(std::string_view word) noexcept {
    if (word.size() < 2 || !word.starts_with('[') || !word.ends_with(']')) return std::nullopt;
    return word.substr(1, word.size() - 2);
}

bool starts_with_any_ignoring_case(std::string_view line, std::span<const std::string_view> prefixes) noexcept {
    return std::any_of(prefixes.begin(), prefixes.end(),
                       [&](std::string_view prefix) { return starts_with_ignore_ascii_case(line, prefix); });
}

std::size_t count_capital_words(std::string_view line) noexcept {
    std::size_t count = 0;
    for (const std::string_view word : whitespace_words(line)) count += is_capital_word(word) ? 1 : 0;
    return count;
}

// The two counts are kept apart and never added: two capital words and two other header words do
// not make a header. A word such as "TITLE" may raise both.
bool is_table_header_line(std::string_view line, std::span<const std::string_view> header_words) noexcept {
    std::size_t capitals = 0;
    std::size_t headers = 0;
    for (const std::string_view word : whitespace_words(line)) {
        capitals += is_capital_word(word) ? 1 : 0;
        headers += is_header_word(word, header_words) ? 1 : 0;
        if (capitals >= 3 || headers >= 3) return true;  // three such words are three words
    }
    return false;
}

// Ten bytes at least, so a short "---" is not taken for a rule; one blank or other character
// between the dashes also rules it out.
bool is_rule_line(std::string_view line) noexcept {
    return line.size() >= 10 && line.find_first_not_of("-=") == std::string_view::npos;
}

// Only the first colon cuts, so the value may hold more of them. Key and value may both be empty:
// "Description:" gives an empty value, which callers must test for.
std::optional<KeyValue> split_key_value(std::string_view line) noexcept {
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    return KeyValue{trim(line.substr(0, colon)), trim(line.substr(colon + 1))};
}

// If a key stands in the table twice, the first row wins.
std::optional<std::string_view> find_field_tag(std::span<const FieldTag> table, std::string_view key) noexcept {
    for (const FieldTag& row : table) {
        if (eq_ignore_ascii_case(row.key, key)) return row.tag;
    }
    return std::nullopt;
}

void append_tagged_field(std::string& out, std::span<const FieldTag> table, std::string_view key,
                         std::string_view value) {
    if (const std::optional<std::string_view> tag = find_field_tag(table, key)) {
        out += *tag;
    } else {
        // A key without a tag is written in lower case. The start is noted before appending so
        // that only the new bytes change: "Branch" and "main" add "branch:main" and leave the
        // earlier text alone.
        const std::size_t start = out.size();
        out += key;
        std::transform(out.begin() + static_cast<std::ptrdiff_t>(start), out.end(), out.begin() + static_cast<std::ptrdiff_t>(start),
                       [](char c) { return to_ascii_lower(c); });
    }
    out += ':';
    out += value;
}

std::string replace_every(std::string_view text, std::string_view from, std::string_view to) {
    return replace_standalone(text, from, to, [](std::string_view, std::size_t) { return false; });
}

// Only an arrow with a blank on both sides is changed: "fix -> main" becomes "fix->main".
std::string join_branch_arrows(std::string_view value) { return replace_every(value, " -> ", "->"); }

// Each name ends at its first "(": "ann (approved), bob" gives "ann,bob".
std::string compact_reviewer_list(std::string_view value) {
    return rejoin_list(value, [](std::string_view piece) { return trim(piece.substr(0, piece.find('('))); });
}

std::string join_trimmed_list(std::string_view value) {
    return rejoin_list(value, [](std::string_view piece) { return trim(piece); });
}

// A null result is the normal answer for an empty text, an unresolved command or one without a
// row, so callers must test it before the call.
TextRenderer find_command_renderer(std::string_view text, std::span<const CommandRenderer> table) {
    const std::string_view line = trim(first_non_empty_line(text));
    if (line.empty()) return nullptr;
    const std::optional<CommandRoute> route = resolve_command_route(line);
    if (!route) return nullptr;  // a resolved command always has its first word
    const std::string_view first = route->args[0];
    // A command with one argument has an empty second word, which matches only rows that leave
    // theirs empty.
    const std::string_view second = route->args.size() > 1 ? std::string_view(route->args[1]) : std::string_view();
    // The first fitting row wins, and an empty second word in a row fits any command word, so such
    // a row must stand after the more exact rows for the same program and first word.
    for (const CommandRenderer& row : table) {
        if (row.program == route->program && row.first == first && (row.second.empty() || row.second == second)) {
            return row.render;
        }
    }
    return nullptr;
}

}  // namespace brevora
