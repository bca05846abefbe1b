#include "plugins/sql_plugin/sql_plugin.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <optional>

#include "core/text_slicer/slice_lines.hpp"
#include "core/utils/keyword_table.hpp"
#include "core/utils/once.hpp"
#include "core/utils/regex.hpp"
#include "core/utils/text_utils.hpp"
#include "core/utils/unicode.hpp"
#include "core/utils/utf8.hpp"
#include "plugins/sql_plugin/sql_statement_shape.hpp"

namespace brevora {

namespace {

constinit const LazyRegex kStatement{R"((?i)\b(SELECT|INSERT|UPDATE|DELETE|CREATE|DROP|ALTER|TRUNCATE|MERGE|REPLACE)\b)"};
constinit const LazyRegex kKeyword{
    R"((?i)\b(SELECT|INSERT|UPDATE|DELETE|CREATE|DROP|ALTER|TRUNCATE|MERGE|REPLACE|FROM|WHERE|JOIN|GROUP\s+BY|ORDER\s+BY|HAVING|LIMIT|OFFSET|UNION|ALL|EXISTS|IN|BETWEEN|LIKE|IS\s+NULL|IS\s+NOT\s+NULL)\b)"};
constinit const LazyRegex kValues{R"((?i)(VALUES\s*)\((?P<vals>.*)\))"};
constinit const LazyRegex kStringLiteral{R"('(?:''|[^'])*')"};
constinit const LazyRegex kNumber{R"(\b\d+(\.\d+)?\b)"};
constinit const LazyRegex kInteger{R"(\b\d+\b)"};
constinit const LazyRegex kQuoted{R"('.*?')"};

// The statement words as the case-blind pattern finds them: ASCII letters in either case, and
// the long s that folds to "s" in SELECT and INSERT.
constexpr std::string_view kStatementWords[] = {"SELECT", "INSERT", "UPDATE", "DELETE",
                                                "CREATE", "DROP",   "ALTER",  "TRUNCATE",
                                                "MERGE",  "REPLACE", "\xC5\xBF" "ELECT", "IN\xC5\xBF" "ERT"};
const Lazy<KeywordTable> g_statement_words{[] { return KeywordTable(kStatementWords, KeywordCase::AsciiInsensitive); }};

// The interactive prompts a statement line may stand behind: "name=#", "name=>" and their
// continuation forms "name-#", "name->" (psql), "sqlite>" and "mysql>".
constexpr std::array<std::string_view, 4> kPromptEnds = {"=#", "=>", "-#", "->"};

constexpr float kDensityPerKeyword = 15.0f;
constexpr float kMaxDensity = 0.95f;
constexpr float kSingleKeywordDensity = 0.25f;
constexpr float kMinConfidence = 0.4f;
constexpr std::size_t kMinLiteralTextLength = 51;

constexpr std::string_view kNoteOpen = "(... ";
constexpr std::string_view kNoteClose = " bytes truncated ...)";

float keyword_density(std::size_t keywords, std::size_t length) {
    return std::min(kDensityPerKeyword * static_cast<float>(keywords) / static_cast<float>(length), kMaxDensity);
}

// The keyword matches of the text, counted until the density reaches its cap.
std::size_t count_keywords(std::string_view text) {
    std::size_t count = 0;
    for ([[maybe_unused]] const RegexMatch& match : kKeyword->find_iter(text)) {
        if (keyword_density(++count, text.size()) >= kMaxDensity) break;
    }
    return count;
}

// The line without its leading white space and an interactive prompt before the statement.
std::string_view behind_sql_prompt(std::string_view line) {
    line = trim_start(line);
    const auto blank = std::find_if(line.begin(), line.end(), [](char c) { return c == ' ' || c == '\t'; });
    const std::string_view word = line.substr(0, static_cast<std::size_t>(blank - line.begin()));
    const bool prompt = word == "sqlite>" || word == "mysql>" ||
                        (word.size() > 2 && std::any_of(kPromptEnds.begin(), kPromptEnds.end(),
                                                        [&](std::string_view end) { return word.ends_with(end); }));
    return prompt ? trim_start(line.substr(word.size())) : line;
}

// Whether what follows a statement word makes the line a command tag that a client prints after
// a statement ("UPDATE 1", "INSERT 0 40", "CREATE TABLE"): at most two words, each all digits or
// all capitals, and nothing else.
bool is_command_tag_rest(std::string_view rest) {
    std::size_t words = 0;
    for (const std::string_view word : whitespace_words(rest)) {
        const bool digits = std::all_of(word.begin(), word.end(), [](char c) { return is_ascii_digit(c); });
        const bool capitals = std::all_of(word.begin(), word.end(), [](char c) { return is_ascii_upper(c); });
        if ((!digits && !capitals) || ++words > 2) return false;
    }
    return true;
}

// The end of the statement that starts at `start`: the end of the line that holds its ";", or
// of the last line before a blank line, or of the text.
std::size_t statement_end(std::string_view text, std::size_t start) {
    std::size_t end = start;
    for (std::size_t pos = start; pos < text.size();) {
        const std::size_t newline = std::min(text.find('\n', pos), text.size());
        const std::string_view line = text.substr(pos, newline - pos);
        if (pos != start && is_blank(line)) return end;
        end = newline;
        if (contains(line, ';')) return end;
        pos = newline + 1;
    }
    return end;
}

// The offset in `text` of the statement word that opens the line at [`pos`, `newline`), or
// nothing. A command tag opens no statement, and neither does a word that a colon follows (the
// field name of a form or a listing: "Update:\t2024/01/15 10:20:30", "delete: Delete a
// repository"), nor a word whose next words read as prose ("Merge branch 'x'").
std::optional<std::size_t> statement_start(std::string_view text, std::size_t pos, std::size_t newline) {
    const std::string_view line = text.substr(pos, newline - pos);
    const std::string_view rest = behind_sql_prompt(line);
    std::size_t n = 0;
    while (n < rest.size() && (is_ascii_alpha(rest[n]) || rest[n] == '\xC5' || rest[n] == '\xBF')) ++n;
    if (n == 0 || (n < rest.size() && (is_ascii_digit(rest[n]) || rest[n] == '_' || rest[n] == ':')) ||
        !sql::is_statement_word(rest.substr(0, n)) || is_command_tag_rest(rest.substr(n))) {
        return std::nullopt;
    }
    const std::size_t start = pos + static_cast<std::size_t>(rest.data() - line.data());
    const std::size_t after_word = start + n;
    // Read so far only: a line of prose must not cost the rest of its paragraph.
    const std::string_view readable = prefix_floor(text, after_word + sql::kShapeReadBytes);
    const std::size_t end = statement_end(readable, start);
    return sql::reads_as_statement(rest.substr(0, n), readable.substr(after_word, end - after_word))
               ? std::optional<std::size_t>(start)
               : std::nullopt;
}

// Whether a line of `text` (its pieces between line feeds `text_pieces`) opens a statement.
bool has_statement_line(std::string_view text, const LineRange& text_pieces) {
    for (const std::string_view piece : text_pieces) {
        const auto pos = static_cast<std::size_t>(piece.data() - text.data());
        // The empty piece after a final line feed is no line.
        if (pos == text.size()) break;
        if (statement_start(text, pos, pos + piece.size())) return true;
    }
    return false;
}

// Every value list longer than `max_len` bytes replaced by its size note.
CowText truncate_value_lists(std::string_view text, std::size_t max_len) {
    return kValues->replace_all_with(text, [max_len](const Captures& caps, std::string& out) {
        const std::string_view values = *caps.name("vals");
        if (values.size() <= max_len) {
            out += caps.text();
            return;
        }
        out += *caps.get(1);
        fmt::format_to(std::back_inserter(out), "{}{}{}", kNoteOpen, values.size(), kNoteClose);
    });
}

// Whether the number match stands between the brackets of a size note.
bool is_size_note_number(std::string_view text, const Captures& number) {
    return text.substr(0, number.start()).ends_with(kNoteOpen) && text.substr(number.end()).starts_with(kNoteClose);
}

std::string mask_literals_and_numbers_in(std::string_view text) {
    const CowText literals = kStringLiteral->replace_all_literal(text, "'?'");
    const std::string_view masked = literals.view();
    return std::move(kNumber->replace_all_with(masked, [masked](const Captures& caps, std::string& out) {
        if (is_size_note_number(masked, caps)) {
            out += caps.text();
        } else {
            out += '?';
        }
    })).into_string();
}

// The text with the literals and numbers of its statements masked; lines outside a statement
// stay as they are.
std::string mask_statements(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t copied = 0;
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t newline = std::min(text.find('\n', pos), text.size());
        const std::optional<std::size_t> found = statement_start(text, pos, newline);
        if (!found) {
            pos = newline + 1;
            continue;
        }
        const std::size_t start = *found;
        const std::size_t end = statement_end(text, start);
        out.append(text.substr(copied, start - copied));
        out.append(mask_literals_and_numbers_in(text.substr(start, end - start)));
        copied = end;
        pos = end + 1;
    }
    return out.append(text.substr(copied));
}

}  // namespace

std::type_index SqlPlugin::type_id() const { return typeid(SqlPlugin); }

std::pair<bool, float> SqlPlugin::can_handle(const Slice& slice) const {
    return claim(slice, g_statement_words->contains_any(slice.text.view()));
}

std::pair<bool, float> SqlPlugin::can_handle_scanned(const Slice& slice, bool case_blind_literal_found) const {
    return claim(slice, case_blind_literal_found);
}

std::pair<bool, float> SqlPlugin::claim(const Slice& slice, bool holds_statement_word) const {
    const std::string_view text = slice.text.view();
    if (text.size() < min_length || !holds_statement_word ||
        !has_statement_line(text, lf_pieces(slice)) || !kStatement->is_match(text)) {
        return {false, 0.0f};
    }
    const std::size_t keywords = count_keywords(text);
    if (keywords == 0) return {false, 0.0f};
    const float density = keyword_density(keywords, text.size());
    return {keywords >= 2 || density > kSingleKeywordDensity, std::max(density, kMinConfidence)};
}

ClaimLiterals SqlPlugin::claim_literals() const { return ClaimLiterals::any_case_blind(kStatementWords); }

PluginOutput SqlPlugin::compress(const Slice& slice, PluginCallContext&) const {
    const std::string_view input = slice.text.view();
    const CowText truncated =
        contains(to_unicode_upper(input), "INSERT") ? truncate_value_lists(input, max_values_len) : CowText::borrowed(input);
    const std::string_view text = truncated.view();
    std::string result =
        replace_literals && text.size() >= kMinLiteralTextLength ? mask_statements(text) : std::string(text);
    return single_text_output(std::move(result), kSqlPluginName);
}

PluginOutput SqlPlugin::compress_in_arena(const Slice& slice, PluginCallContext& ctx) const {
    return compress(slice, ctx);
}

std::string SqlPlugin::normalize(std::string_view text) const {
    const CowText digits = kInteger->replace_all_literal(text, "?");
    return std::move(kQuoted->replace_all_literal(digits.view(), "'?'")).into_string();
}

}  // namespace brevora
