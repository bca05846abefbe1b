#pragma once
// Line helpers shared by the six code-hosting CLI modules (gh, glab, az, bitbucket, gerrit,
// repo): the output they build, failure marking, check marks, key-value fields and the
// echoed command line. Lower-casing and case-blind tests touch ASCII letters only.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace brevora {

// The output of a compactor: lines joined with "\n", without a final one. An empty line is
// still a line ("a\n\nb" holds three).
class OutputLines {
public:
    OutputLines() = default;
    // Room for `capacity` bytes up front, for passes whose output is about as long as their input.
    explicit OutputLines(std::size_t capacity) { text_.reserve(capacity); }
    // Starts a new line and returns the text to write it into (valid until the next call).
    std::string& line();
    void add(std::string_view text) { line().append(text); }
    void add_all(const std::vector<std::string>& texts) {
        for (const std::string& text : texts) add(text);
    }
    std::string take() { return std::move(text_); }

private:
    std::string text_;
    std::size_t count_ = 0;
};

// The echoed command line of a generic pass: the first line that begins with `prefix` is
// written unchanged; later ones are read like any other line.
class FirstEchoedLine {
public:
    explicit FirstEchoedLine(std::string_view prefix) noexcept : prefix_(prefix) {}
    // Writes `line` and answers true when it is that first line.
    bool write_if_first(OutputLines& out, std::string_view line);

private:
    std::string_view prefix_;
    bool written_ = false;
};

// The check mark U+2713 that hosting tools put before confirmations.
inline constexpr std::string_view kCheckMark = "\u2713";

// The line without its leading run of check marks, then trimmed: "✓ Merged" gives "Merged".
std::string_view strip_check_marks(std::string_view line) noexcept;

// The line without its leading white space, with one leading "!" (none added when it has one).
std::string mark_line(std::string_view line);

// The failure mark of every hosting module: mark_line of a line that holds "conflict",
// "error:", "failed" or "rejected" in any ASCII case; none for any other line.
std::optional<std::string> mark_failure_line(std::string_view line);

// Adds mark_failure_line(line) to the output when it gives one, else the line unchanged.
void add_with_failure_mark(OutputLines& out, std::string_view line);

// Whether the line holds "error", "fatal", "panic", "exception" or "uncaught" in any ASCII case.
bool has_failure_word(std::string_view line);

// A line that a renderer would drop but that reports a failure: one holding a failure word or
// "conflict", "failed" or "rejected" (any ASCII case) comes back as mark_line writes it, so that
// "fatal: Could not read from remote repository." is never lost; none for any other line.
std::optional<std::string> keep_failure_line(std::string_view line);

// A test that keeps a line a renderer would drop, as keep_failure_line does.
using FailureLineTest = std::optional<std::string> (*)(std::string_view line);

// Adds keep(line) to the output, or to lines kept for later, when it gives one.
void add_failure_line(OutputLines& out, std::string_view line, FailureLineTest keep = keep_failure_line);
void add_failure_line(std::vector<std::string>& kept, std::string_view line, FailureLineTest keep = keep_failure_line);

// The inner text of a word in square brackets ("[OPEN]" gives "OPEN", "[]" the empty text);
// none for any other word.
std::optional<std::string_view> bracketed_inner(std::string_view word) noexcept;

// Whether the line begins with one of the prefixes, ASCII case ignored.
bool starts_with_any_ignoring_case(std::string_view line, std::span<const std::string_view> prefixes) noexcept;

// The number of words (runs between white space) of at least 2 bytes made only of A to Z.
std::size_t count_capital_words(std::string_view line) noexcept;

// A table header of gh and glab listings: at least three words, of which at least three are
// capital words or, failing that, at least three are (ASCII-lower-cased) among `header_words`.
bool is_table_header_line(std::string_view line, std::span<const std::string_view> header_words) noexcept;

// A separator of glab and Bitbucket output: at least 10 bytes, only "-" and "=".
bool is_rule_line(std::string_view line) noexcept;

// A line cut at its first ":", both sides trimmed (either may be empty).
struct KeyValue {
    std::string_view key;
    std::string_view value;
};
std::optional<KeyValue> split_key_value(std::string_view line) noexcept;

// One row of a field table: a lower-case key and the tag it is written with.
struct FieldTag {
    std::string_view key;
    std::string_view tag;
};

// The tag of `key` (compared ignoring ASCII case) in `table`, or none.
std::optional<std::string_view> find_field_tag(std::span<const FieldTag> table, std::string_view key) noexcept;

// Appends "{tag}:{value}" with the key's tag, or with the key itself ASCII-lower-cased when
// the table has no row for it.
void append_tagged_field(std::string& out, std::span<const FieldTag> table, std::string_view key,
                         std::string_view value);

// The text with every occurrence of `from` (non-overlapping, left to right) replaced by `to`.
std::string replace_every(std::string_view text, std::string_view from, std::string_view to);

// A branch pair "feat -> main" written "feat->main": every " -> " becomes "->".
std::string join_branch_arrows(std::string_view value);

// A reviewer list "dev1 (approved), dev2" written "dev1,dev2": cut at every ",", each piece cut
// before its first "(" and trimmed, the pieces (empty ones too) joined with ",".
std::string compact_reviewer_list(std::string_view value);

// A list "alice (Code-Review+2), bob" written "alice (Code-Review+2),bob": cut at every ",",
// each piece trimmed, the pieces (empty ones too) joined with ","; what a piece says stays.
std::string join_trimmed_list(std::string_view value);

// The texts (strings or views) joined with `separator`.
template <class Texts>
std::string join_texts(const Texts& texts, std::string_view separator) {
    std::string out;
    bool first = true;
    for (const auto& text : texts) {
        if (!first) out += separator;
        first = false;
        out += text;
    }
    return out;
}

// A renderer chosen by the echoed command line: its program ("gh") and the first two words
// after the program's options ("pr", "list"); an empty `second` takes any second word or none.
using TextRenderer = std::string (*)(std::string_view text);
struct CommandRenderer {
    std::string_view program;
    std::string_view first;
    std::string_view second;
    TextRenderer render;
};

// The renderer of the first row that the text's echoed command matches: the first line that
// is not blank, trimmed, resolved through the process-wide route table. Null when the line
// does not resolve (with a table that lists none of the programs, never) or no row matches.
TextRenderer find_command_renderer(std::string_view text, std::span<const CommandRenderer> table);

}  // namespace brevora
