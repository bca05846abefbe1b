#include "plugins/cloud_log_plugin/cloud_table_records.hpp"

#include <algorithm>

#include "core/utils/diagnostics.hpp"
#include "core/utils/lines.hpp"
#include "core/utils/text_utils.hpp"
#include "core/utils/unicode.hpp"
#include "plugins/cloud_log_plugin/cloud_json_record.hpp"
#include "plugins/cloud_log_plugin/cloud_line_tests.hpp"
#include "plugins/cloud_log_plugin/cloud_record_rendering.hpp"
#include "plugins/log_fields_common/log_fields.hpp"

namespace brevora {

namespace {

constexpr std::string_view kTarget = "brevora::plugins::cloud_log_plugin::methods";

constexpr std::array<std::string_view, 6> kTimeWords = {"time",      "__time__",   "datetime",
                                                        "timestamp", "@timestamp", "timegenerated"};
constexpr std::array<std::string_view, 9> kMessageWords = {"msg",      "log",        "message",
                                                           "content",  "@message",   "logmessage",
                                                           "logcontent", "textpayload", "log_content"};
constexpr std::array<std::string_view, 7> kPipeLevels = {"INFO",  "WARN",    "ERROR",   "DEBUG",
                                                         "TRACE", "WARNING", "CRITICAL"};
// The words that make a pipe header row noise.
constexpr std::array<std::string_view, 4> kHeaderNoiseWords = {"timestamp", "timegenerated", "message",
                                                               "logmessage"};
constexpr std::string_view kTracebackMarker = "Traceback (most recent call last):\n";
constexpr std::size_t kEpochDigits = 10;

bool looks_like_pipe_table_time(std::string_view cell) {
    if (cell.size() >= kEpochDigits && std::all_of(cell.begin(), cell.end(), is_ascii_digit)) return true;
    return contains(cell, 'T') && contains(cell, ':');
}

bool is_pipe_table_level(std::string_view cell) { return is_one_of_ignore_ascii_case(cell, kPipeLevels); }

// Follows the quotes of a CSV row as split_csv_line reads them, line after line: a doubled quote
// inside quotes is one literal quote.
class CsvQuoteState {
public:
    void feed(std::string_view text) {
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (text[i] != '"') continue;
            if (!quoted_) {
                quoted_ = true;
            } else if (i + 1 < text.size() && text[i + 1] == '"') {
                ++i;
            } else {
                quoted_ = false;
            }
        }
    }
    bool balanced() const noexcept { return !quoted_; }

private:
    bool quoted_ = false;
};

// The rows of a CSV text after its header line: lines joined by "\n" until their quotes balance.
std::vector<std::string> multiline_csv_rows(std::string_view text) {
    std::vector<std::string> rows;
    std::string row;
    CsvQuoteState quotes;
    bool header = true;
    for (const std::string_view line : lines(text)) {
        if (header) {
            header = false;
            continue;
        }
        // A row never continues across a "\n" that it does not hold, so feeding the new line
        // alone keeps the state of the whole row.
        if (!row.empty()) row += '\n';
        row.append(line);
        quotes.feed(line);
        if (quotes.balanced()) {
            rows.push_back(std::move(row));
            row.clear();
        }
    }
    if (!trim(row).empty()) rows.push_back(std::move(row));
    return rows;
}

// The length of the longest word that names a time or a message.
constexpr std::size_t kLongestHeaderWord = [] {
    std::size_t longest = 0;
    for (const std::string_view word : kTimeWords) longest = std::max(longest, word.size());
    for (const std::string_view word : kMessageWords) longest = std::max(longest, word.size());
    return longest;
}();

// Whether a piece of a line may trim to a header word once its quotes are taken out (a cell
// that keeps a quote is no word): not when, without the blanks, tabs and quotes at its ends
// (trimming removes the blanks and tabs left there), it begins and ends with a visible ASCII
// byte, which no trimming removes, and holds more bytes than every such word besides its quotes.
// The quotes inside are counted only when the line has some.
bool may_trim_to_header_word(std::string_view piece, bool quotes) {
    const auto visible = [](char c) { return c > ' ' && c != '"' && static_cast<unsigned char>(c) < 0x80; };
    const auto edge = [](char c) { return c == ' ' || c == '\t' || c == '"'; };
    while (!piece.empty() && edge(piece.front())) piece.remove_prefix(1);
    while (!piece.empty() && edge(piece.back())) piece.remove_suffix(1);
    if (piece.size() <= kLongestHeaderWord || !visible(piece.front()) || !visible(piece.back())) return true;
    if (!quotes) return false;
    return piece.size() - static_cast<std::size_t>(std::count(piece.begin(), piece.end(), '"')) <= kLongestHeaderWord;
}

// Whether the pieces between the commas of a line are shorter than the longest header word
// and its comma on average: its commas are counted up to the first beyond that share.
bool has_short_pieces(std::string_view line) noexcept {
    const std::size_t most = line.size() / (kLongestHeaderWord + 1);
    std::size_t commas = 0;
    for (std::size_t at = line.find(','); at != std::string_view::npos && commas <= most; at = line.find(',', at + 1)) {
        ++commas;
    }
    return commas > most;
}

// Whether the cells of a CSV line may name a time and a message, read in place, without copies,
// from the pieces between its commas. Without quotes those pieces, trimmed, are the cells, and
// the answer is exact. With quotes a cell that is a word holds no comma and no quote of its own,
// so it is one such piece without its quotes: a line whose pieces name no time and message has
// no header cells, and one whose short pieces hold quotes is left to the split.
bool csv_pieces_may_name_time_and_message(std::string_view line, bool quotes) {
    // Every time word holds "time", which without quotes stands in the line as it stands in a cell.
    static_assert(std::ranges::all_of(kTimeWords, [](std::string_view word) {
        return word.find("time") != std::string_view::npos;
    }));
    // A line of many short pieces is searched for it first, which costs less than reading each
    // piece; the long pieces of a log line that holds a comma or two cost less to pass at once.
    if (!quotes && has_short_pieces(line) && !contains_ignore_ascii_case(line, "time")) return false;
    bool time = false;
    bool message = false;
    for (std::size_t start = 0;;) {
        const std::size_t comma = line.find(',', start);
        const std::string_view piece = line.substr(start, comma == std::string_view::npos ? comma : comma - start);
        if (may_trim_to_header_word(piece, quotes)) {
            if (quotes && contains(piece, '"')) return true;
            const std::string_view cell = trim(piece);
            time = time || is_one_of_ignore_ascii_case(cell, kTimeWords);
            message = message || is_one_of_ignore_ascii_case(cell, kMessageWords);
        }
        if (comma == std::string_view::npos) return time && message;
        start = comma + 1;
    }
}

}  // namespace

bool is_table_header_row(std::span<const std::string> cells) {
    const auto any_of_words = [&](const auto& words) {
        return std::any_of(cells.begin(), cells.end(),
                           [&](const std::string& cell) { return is_one_of_ignore_ascii_case(cell, words); });
    };
    return any_of_words(kTimeWords) && any_of_words(kMessageWords);
}

std::optional<std::vector<std::string>> parse_csv_header(std::string_view line) {
    if (!contains(line, ',')) return std::nullopt;
    return parse_csv_header(line, contains(line, '"'));
}

std::optional<std::vector<std::string>> parse_csv_header(std::string_view line, bool quotes) {
    if (!csv_pieces_may_name_time_and_message(line, quotes)) return std::nullopt;
    std::vector<std::string> cells = split_csv_line(line);
    if (!is_table_header_row(cells)) return std::nullopt;
    return cells;
}

namespace {

// Whether a line writes quoted cells as a list of words: a quote, a comma, blanks and a quote.
bool holds_quoted_list(std::string_view line) {
    for (std::size_t at = line.find("\","); at != std::string_view::npos; at = line.find("\",", at + 2)) {
        const std::size_t next = line.find_first_not_of(" \t", at + 2);
        if (next != at + 2 && next != std::string_view::npos && line[next] == '"') return true;
    }
    return false;
}

}  // namespace

std::optional<std::vector<std::string>> parse_csv_table_header(std::string_view line, std::string_view first_row) {
    if (!contains(first_row, ',') || holds_quoted_list(line)) return std::nullopt;
    std::optional<std::vector<std::string>> cells = parse_csv_header(line);
    if (!cells || !opens_csv_rows(cells->size(), first_row) ||
        std::any_of(cells->begin(), cells->end(), [](const std::string& cell) { return cell.empty(); })) {
        return std::nullopt;
    }
    return cells;
}

std::optional<std::string> pick_field_by_header_names(std::span<const std::string> headers,
                                                      std::span<const std::string> cells,
                                                      std::span<const std::string_view> names) {
    for (const std::string_view name : names) {
        const auto header = std::find_if(headers.begin(), headers.end(),
                                         [&](const std::string& h) { return eq_ignore_ascii_case(h, name); });
        const auto at = static_cast<std::size_t>(header - headers.begin());
        if (header == headers.end() || at >= cells.size()) continue;
        const std::string_view value = trim(cells[at]);
        if (!value.empty()) return std::string(value);
    }
    return std::nullopt;
}

std::optional<CloudRecord> record_from_table_row(std::span<const std::string> headers,
                                                 std::span<const std::string> cells, std::string_view row) {
    if (cells.size() < std::min<std::size_t>(headers.size(), 2)) return std::nullopt;
    const std::optional<std::string> message = pick_field_by_header_names(headers, cells, kMessageHeaderNames);
    if (!message) return std::nullopt;
    return CloudRecord{
        .provider = std::string(infer_provider_from_headers(headers).value_or(infer_provider(row))),
        .time = pick_field_by_header_names(headers, cells, kTimeHeaderNames).value_or(""),
        .message = merge_structured_message_fields(headers, cells, *message),
        .source = pick_field_by_header_names(headers, cells, kSourceHeaderNames),
        .level = pick_field_by_header_names(headers, cells, kLevelHeaderNames),
    };
}

std::optional<CloudRecord> parse_csv_record(std::span<const std::string> headers, std::string_view row) {
    if (!contains(row, ',')) return std::nullopt;
    const DiagSpan span{kTarget, "parse_csv_record", DiagLevel::Trace};
    const std::vector<std::string> cells = split_csv_line(row);
    if (cells.size() != headers.size()) return std::nullopt;
    return record_from_table_row(headers, cells, row);
}

std::optional<std::vector<std::string>> split_pipe_cells(std::string_view line) {
    if (line.empty() || line.front() != '|' || line.back() != '|') return std::nullopt;
    std::vector<std::string> cells;
    for (std::size_t start = 0; start < line.size();) {
        std::size_t end = line.find('|', start);
        if (end == std::string_view::npos) end = line.size();
        if (const std::string_view cell = trim(line.substr(start, end - start)); !cell.empty()) cells.emplace_back(cell);
        start = end + 1;
    }
    if (cells.empty()) return std::nullopt;
    return cells;
}

bool is_table_noise(std::string_view line) {
    const std::string_view t = trim(line);
    if (t.empty()) return true;
    if (std::all_of(t.begin(), t.end(), [](char c) { return c == '-' || c == '+'; })) return true;
    if (t.size() > 3 && (t.starts_with("|---") || t.starts_with("|==="))) return true;
    if (t.front() != '|' || t.back() != '|') return false;
    if (!std::any_of(kHeaderNoiseWords.begin(), kHeaderNoiseWords.end(),
                     [&](std::string_view word) { return contains_ignore_ascii_case(t, word); })) {
        return false;
    }
    const std::optional<std::vector<std::string>> cells = split_pipe_cells(t);
    return cells && is_table_header_row(*cells);
}

std::optional<CloudRecord> parse_pipe_table_record(std::string_view line) {
    const std::optional<std::vector<std::string>> cells = split_pipe_cells(line);
    if (!cells || cells->size() < 2) return std::nullopt;
    const DiagSpan span{kTarget, "parse_pipe_table_record", DiagLevel::Trace};
    const auto time = std::find_if(cells->begin(), cells->end(), looks_like_pipe_table_time);
    const auto level = std::find_if(cells->begin(), cells->end(), is_pipe_table_level);
    return CloudRecord{
        .provider = std::string(infer_provider(line)),
        .time = time == cells->end() ? std::string() : *time,
        .message = cells->back(),
        .source = std::nullopt,
        .level = level == cells->end() ? std::nullopt : std::optional<std::string>(*level),
    };
}

std::optional<std::string> render_multiline_csv_records(std::string_view text) {
    if (!contains(text, kTracebackMarker)) return std::nullopt;
    const DiagSpan span{kTarget, "render_multiline_csv_records", DiagLevel::Trace};
    const LineRange text_lines = lines(text);
    auto line = text_lines.begin();
    const std::string_view header_line = line == text_lines.end() ? std::string_view() : trim(*line++);
    const std::string_view first_row = line == text_lines.end() ? std::string_view() : *line;
    const std::optional<std::vector<std::string>> headers = parse_csv_table_header(header_line, first_row);
    if (!headers) return std::nullopt;
    std::vector<CloudRecord> records;
    for (const std::string& row : multiline_csv_rows(text)) {
        if (std::optional<CloudRecord> record = parse_csv_record(*headers, row)) records.push_back(std::move(*record));
    }
    if (records.empty()) return std::nullopt;
    std::string out;
    append_cloud_meta_line(out, records);
    append_cloud_record_messages(out, records);
    return out;
}

}  // namespace brevora
