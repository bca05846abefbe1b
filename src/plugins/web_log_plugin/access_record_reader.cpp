/*
 * Turns one log line into a request record by trying a fixed order of readings: a W3C row, a CSV
 * row, a wrapped or CloudWatch line, a JSON object, and last the plain line itself. Readings that
 * find a message inside their frame hand it to read_message, where message_layout picks one of
 * five layouts and the matching function fills a RecordBuilder. The finished record views the
 * input line and its own storage, so cells and JSON values may die once it is built. Header state
 * comes in from the caller with the line. reads_access_record takes the same path, so its yes or
 * no agrees with what the reader would build.
 */
#include "plugins/web_log_plugin/access_record_reader.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "core/utils/diagnostics.hpp"
#include "core/utils/json/json_error.hpp"
#include "core/utils/json/json_value.hpp"
#include "core/utils/keyword_table.hpp"
#include "core/utils/numbers.hpp"
#include "core/utils/once.hpp"
#include "core/utils/text_pieces.hpp"
#include "core/utils/text_utils.hpp"
#include "core/utils/unicode.hpp"
#include "core/utils/utf8.hpp"
#include "plugins/log_fields_common/log_fields.hpp"
#include "plugins/web_log_plugin/access_fields.hpp"
#include "plugins/web_log_plugin/common_layout_line.hpp"

namespace brevora {

namespace {

constexpr std::string_view kTarget = "brevora::plugins::web_log_plugin::methods";
// Serves two ways: as the text a record gets for a missing value, and as the mark compared against
// in the input, as for a load balancer entry with no target status or a W3C row with no query.
constexpr std::string_view kAbsent = "-";

using Field = std::string_view AccessRecord::*;

// Builds one record. A text that lies in the input line, or a fixed text, is viewed; any
// other text is copied, once, into the record's own storage when the record is finished.
class RecordBuilder {
public:
    // `input` must be the text the finished record may view, and must outlive the record. A text
    // from elsewhere, such as a split CSV cell, is recognised by not lying in it.
    explicit RecordBuilder(std::string_view input) : input_(input) {}

    // A piece of the input or a text that lives as long as the program.
    void view(Field field, std::string_view text) {
        // The earlier copy has to go first, since finish writes the copies over the fields. A
        // wrapped line's source cell is copied, then read_alb views "ALB:h2"; with the copy left
        // in the list, the cell's text would come back.
        drop_copy(field);
        record_.*field = text;
    }
    // Any text: viewed when it lies in the input, else copied.
    void keep(Field field, std::string_view text) {
        if (text.empty() || lies_within(text, input_)) {
            view(field, text);
        } else {
            // Reached for CSV cells and decoded strings, which are locals of the caller and gone
            // by the time the record is used.
            copy(field, text);
        }
    }
    // The text when there is one, else a fixed text.
    void keep_or(Field field, std::optional<std::string_view> text, std::string_view fixed) {
        if (text) {
            keep(field, *text);
        } else {
            // `fixed` is viewed without a check, so it has to be a literal or another text of
            // static lifetime.
            view(field, fixed);
        }
    }
    void copy(Field field, std::string_view text) {
        drop_copy(field);
        // An offset is kept, not a pointer, because `made_` may move its bytes as it grows. With
        // "GET" copied first and "/a" second, the entries are offset 0 size 3 and offset 3 size 2.
        // The field itself stays unset until finish.
        copies_[copy_count_++] = Copy{field, made_.size(), text.size()};
        made_.append(text);
    }
    void duration(std::optional<std::uint64_t> ms) { record_.duration_ms = ms; }

    // Callable on an rvalue only, as it moves the record out: the builder is spent afterwards.
    AccessRecord finish() && {
        if (!made_.empty()) {
            // The bytes move to a heap array because its address stays the same when the record is
            // moved. The characters of a short std::string can lie inside the string object, and
            // views of them would dangle after a move.
            record_.made = std::make_unique_for_overwrite<char[]>(made_.size());
            std::memcpy(record_.made.get(), made_.data(), made_.size());
        }
        for (std::size_t i = 0; i < copy_count_; ++i) {
            const Copy& c = copies_[i];
            // A copy of size 0 becomes an empty view, so no pointer is formed from `made` when
            // nothing was stored and it is still null.
            record_.*c.field = c.size == 0 ? std::string_view() : std::string_view(record_.made.get() + c.offset, c.size);
        }
        return std::move(record_);
    }

private:
    struct Copy {
        Field field = nullptr;
        std::size_t offset = 0;
        std::size_t size = 0;
    };

    // A field set again forgets its earlier copy.
    void drop_copy(Field field) {
        for (std::size_t i = 0; i < copy_count_; ++i) {
            if (copies_[i].field == field) {
                // The last entry fills the gap, which is fine as the order of the copies has no
                // meaning. The dropped text stays in `made_` as unused bytes, so the offsets of
                // the other entries remain right.
                copies_[i] = copies_[--copy_count_];
                return;
            }
        }
    }

    std::string_view input_;
    AccessRecord record_;
    std::string made_;
    // AccessRecord has eleven text fields, and drop_copy leaves at most one entry per field, so
    // the index in copy cannot pass the end. Adding text fields to the record means checking this
    // size again.
    std::array<Copy, 12> copies_{};  // one per text field at most
    std::size_t copy_count_ = 0;
};

// A group that took no part in the match reads as empty, not as "-", so an optional group leaves
// an empty field unless the caller tests for it.
std::string_view group(const Captures& caps, std::string_view name) { return caps.name(name).value_or(""); }

// The shortened time, viewed where it is a piece of the line (the usual common-log time).
void set_time(RecordBuilder& record, std::optional<std::string_view> given, std::string_view own) {
    // A time given by the frame around the message (CSV column, CloudWatch column, JSON member)
    // wins over the one in the message.
    const std::string_view time = given.value_or(own);
    if (const std::optional<std::string_view> piece = compact_time_in_place(time)) {
        record.keep(&AccessRecord::time, *piece);
    } else {
        // compact_time makes a new text here, which must be copied at once because it ends with
        // this statement.
        record.copy(&AccessRecord::time, compact_time(time));
    }
}

// ---- the five line layouts ----

// The source of a load balancer entry for each connection kind.
std::string_view alb_source(std::string_view kind) {
    constexpr std::array<std::pair<std::string_view, std::string_view>, 6> kSources{{
        {"http", "ALB:http"}, {"https", "ALB:https"}, {"h2", "ALB:h2"},
        {"ws", "ALB:ws"}, {"wss", "ALB:wss"}, {"grpcs", "ALB:grpcs"},
    }};
    for (const auto& [k, source] : kSources) {
        if (k == kind) return source;
    }
    // The result is set with RecordBuilder::view, so this fallback and the table's sources have to
    // be literals. An unlisted kind keeps the bare prefix.
    return "ALB:";
}

void read_alb(const Captures& caps, std::optional<std::string_view> time, RecordBuilder& record) {
    // Replaces the source the caller has set, as read_envoy does too; the Uvicorn, common and
    // combined layouts leave the caller's source in place.
    record.view(&AccessRecord::source, alb_source(group(caps, "kind")));
    set_time(record, time, group(caps, "time"));
    record.keep(&AccessRecord::ip, group(caps, "ip"));
    record.keep(&AccessRecord::method, group(caps, "method"));
    record.keep(&AccessRecord::path, path_from_url(group(caps, "path")));
    const std::string_view target_status = group(caps, "target_status");
    // The target's own answer counts when there is one. With "-" for the target and "502" for the
    // load balancer the record gets "502", and the reason phrase follows from that same choice.
    const std::string_view status = target_status == kAbsent ? group(caps, "elb_status") : target_status;
    record.keep(&AccessRecord::status, status);
    record.keep(&AccessRecord::bytes, group(caps, "sent"));
    record.view(&AccessRecord::referer, kAbsent);
    record.keep(&AccessRecord::ua, group(caps, "ua"));
    record.view(&AccessRecord::reason, status_reason(status));
    std::optional<std::uint64_t> duration = parse_duration_ms(group(caps, "target_time"));
    // The request time is only a second choice, for a target time that does not read as a
    // duration.
    if (!duration) duration = parse_duration_ms(group(caps, "request_time"));
    record.duration(duration);
}

void read_envoy(const Captures& caps, std::optional<std::string_view> time, RecordBuilder& record) {
    record.view(&AccessRecord::source, "Envoy");
    set_time(record, time, group(caps, "time"));
    record.keep(&AccessRecord::ip, group(caps, "xff"));
    record.keep(&AccessRecord::method, group(caps, "method"));
    record.keep(&AccessRecord::path, path_from_url(group(caps, "path")));
    record.keep(&AccessRecord::status, group(caps, "status"));
    record.keep(&AccessRecord::bytes, group(caps, "bytes_out"));
    record.view(&AccessRecord::referer, kAbsent);
    record.keep(&AccessRecord::ua, group(caps, "ua"));
    record.keep(&AccessRecord::reason, group(caps, "flags"));
    // The number is taken as whole milliseconds, without the conversion the load balancer times go
    // through: "12" gives 12.
    record.duration(parse_u64(group(caps, "duration")));
}

void read_uvicorn(const Captures& caps, std::optional<std::string_view> time, RecordBuilder& record) {
    if (time) {
        // This layout has no time of its own, so only a time from the surrounding frame can fill
        // the field. `own` is never used here because `time` is set.
        set_time(record, time, {});
    } else {
        record.view(&AccessRecord::time, kAbsent);
    }
    record.keep(&AccessRecord::ip, group(caps, "ip"));
    record.keep(&AccessRecord::method, group(caps, "method"));
    record.keep(&AccessRecord::path, group(caps, "path"));
    record.keep(&AccessRecord::status, group(caps, "status"));
    record.view(&AccessRecord::bytes, kAbsent);
    record.view(&AccessRecord::referer, kAbsent);
    record.view(&AccessRecord::ua, kAbsent);
    // The phrase comes from the line itself here, not from status_reason, and compact_spaces makes
    // a new text, hence the copy.
    record.copy(&AccessRecord::reason, compact_spaces(group(caps, "reason")));
}

// The first piece of the tail that reads as a duration in seconds.
std::optional<std::uint64_t> tail_duration(std::string_view tail) {
    for (std::string_view piece : whitespace_words(tail)) {
        // The first word that parses wins and the rest are not looked at; words that do not parse
        // are passed over. An empty tail gives no duration.
        if (const std::optional<std::uint64_t> ms = parse_duration_ms(piece)) return ms;
    }
    return std::nullopt;
}

void read_common(const CommonLayoutLine& line, bool combined, std::optional<std::string_view> time,
                 RecordBuilder& record) {
    set_time(record, time, line.time);
    record.keep(&AccessRecord::ip, line.ip);
    record.keep(&AccessRecord::method, line.method);
    record.keep(&AccessRecord::path, line.path);
    record.keep(&AccessRecord::status, line.status);
    record.keep(&AccessRecord::bytes, line.bytes);
    // Only the combined layout fills `referer` and `ua`; for a common line they are set to "-" so
    // that no text field is left empty by omission.
    if (combined) {
        record.keep(&AccessRecord::referer, line.referer);
        record.keep(&AccessRecord::ua, line.ua);
    } else {
        record.view(&AccessRecord::referer, kAbsent);
        record.view(&AccessRecord::ua, kAbsent);
    }
    record.view(&AccessRecord::reason, status_reason(line.status));
    record.duration(tail_duration(line.tail));
}

enum class MessageLayout { None, Alb, Envoy, Uvicorn, Combined, Common };

// The first of the five layouts, in their order, whose pattern matches the trimmed message; each
// test before a pattern skips only lines it cannot match. With `caps`, the match's groups are
// read into it, or into `common` for the common and combined layouts; without, the patterns are
// only matched.
MessageLayout message_layout(const AccessLinePatterns& patterns, std::string_view t, Captures* caps,
                             CommonLayoutLine* common = nullptr) {
    // Every layout quotes its request line.
    if (!contains(t, '"')) return MessageLayout::None;
    const auto matches = [&](const Regex& pattern) {
        return caps != nullptr ? pattern.captures_at(t, 0, *caps) : pattern.is_match(t);
    };
    // `t` cannot be empty here, since it holds at least the double quote tested for above.
    const char first = t.front();
    // The kinds known to alb_source ("http", "https", "h2", "ws", "wss", "grpcs") begin with one
    // of these three letters. A new kind with another first letter would need this test widened,
    // or its lines would never reach the pattern.
    if ((first == 'h' || first == 'w' || first == 'g') && matches(patterns.alb)) return MessageLayout::Alb;
    if (first == '[' && matches(patterns.envoy)) return MessageLayout::Envoy;
    if (is_ascii_upper(first) && matches(patterns.uvicorn)) return MessageLayout::Uvicorn;
    if (!may_be_common_line(t)) return MessageLayout::None;
    std::optional<CommonLayoutLine> read = read_combined_line(patterns, t);
    // The layout has to be settled before `read` is filled again below: afterwards a common line
    // would look like a combined one. Combined is tried first because it also yields the referer
    // and agent.
    const MessageLayout layout = read ? MessageLayout::Combined : MessageLayout::Common;
    if (!read) read = read_common_line(patterns, t);
    if (!read) return MessageLayout::None;
    if (common != nullptr) *common = *read;
    return layout;
}

// A combined line's match is kept in `found`, when given.
std::optional<AccessRecord> read_message(const AccessLinePatterns& patterns, std::string_view line,
                                         std::optional<std::string_view> time, RecordBuilder& record,
                                         CombinedMatches* found = nullptr) {
    DiagSpan span{kTarget, "parse_access_message", DiagLevel::Trace};
    Captures caps;
    CommonLayoutLine common;
    const std::string_view t = trim(line);
    const MessageLayout layout = message_layout(patterns, t, &caps, &common);
    // Only parse_access_record passes `found`, so what is kept comes from plain lines of the text
    // and not from cells or decoded JSON strings, which die with their reading.
    if (layout == MessageLayout::Combined && found != nullptr) found->keep(t, common);
    switch (layout) {
        case MessageLayout::None: return std::nullopt;
        case MessageLayout::Alb: read_alb(caps, time, record); break;
        case MessageLayout::Envoy: read_envoy(caps, time, record); break;
        case MessageLayout::Uvicorn: read_uvicorn(caps, time, record); break;
        case MessageLayout::Combined: read_common(common, true, time, record); break;
        case MessageLayout::Common: read_common(common, false, time, record); break;
    }
    // Finishing moves the record out of the caller's builder, so a caller returns this result
    // directly. When no layout matches, the builder is left unfinished and the source and raw text
    // set in it are dropped.
    return std::move(record).finish();
}

// ---- rows under a header ----

// Whether a method and a status read from a header's columns have the shape of a request's (as
// in the line layouts: upper-case letters, three digits). A line of another log under a header
// in force ('... [error] 12#12: *72 open() ... failed (2: No such file or directory) ...') puts
// words there, and is no row of that header.
bool is_request_shape(std::string_view method, std::string_view status) noexcept {
    // The emptiness test is needed because all_of is true for an empty range. "GET" with "200"
    // passes; "get", or a status of "20" or "2xx", does not.
    return !method.empty() && std::all_of(method.begin(), method.end(), is_ascii_upper) && status.size() == 3 &&
           std::all_of(status.begin(), status.end(), is_ascii_digit);
}

// ---- W3C rows ----

void keep_w3c_text(RecordBuilder& record, Field field, std::optional<std::string_view> value) {
    if (!value) {
        record.view(field, kAbsent);
    } else if (value->find_first_of("%+") == std::string_view::npos) {
        // Most work is avoided for values with neither "%" nor "+": they are viewed in the line.
        // "Mozilla/5.0+(X11)" goes through compact_w3c_text instead and is stored with the record.
        record.keep(field, *value);
    } else {
        record.copy(field, compact_w3c_text(*value));
    }
}

std::string_view w3c_source(const W3cFields& fields) {
    const auto has = [&](auto test) { return std::any_of(fields.begin(), fields.end(), test); };
    // One matching column is enough, and the edge columns are tested before the site name. The
    // plain comparisons rely on the header's names being lower-cased already. The answer also
    // decides how parse_w3c_record reads "time-taken".
    if (has([](const std::string& name) { return name.starts_with("x-edge-"); })) return "CloudFront";
    if (has([](const std::string& name) { return name == "s-sitename"; })) return "IIS_W3C";
    return "W3C";
}

std::optional<AccessRecord> parse_w3c_record(std::string_view t, const W3cFields& fields) {
    DiagSpan span{kTarget, "parse_w3c_record", DiagLevel::Trace};
    std::vector<std::string_view> values;
    {
        DiagSpan split{kTarget, "split_w3c_line", DiagLevel::Trace};
        values = split_whitespace(t);
    }
    // A W3C row has one value per field.
    if (values.size() != fields.size()) return std::nullopt;
    // Values are paired with field names by position, which the equal counts above make possible:
    // a row of nine values under ten fields is refused, not read shifted.
    const auto value = [&](Aliases aliases) { return w3c_value(fields, values, aliases); };
    const std::optional<std::string_view> method = value({"cs-method"});
    const std::optional<std::string_view> status = value({"sc-status"});
    const std::optional<std::string_view> target = value({"cs-uri-stem", "cs-uri"});
    // Method, status and target are required; a missing column for another field only leaves that
    // field with its substitute.
    if (!method || !status || !target || !is_request_shape(*method, *status)) return std::nullopt;

    RecordBuilder record(t);
    const std::string_view source = w3c_source(fields);
    record.view(&AccessRecord::source, source);
    // The two columns are joined by one space into a local text, so the time is copied. A missing
    // column adds nothing, and compact_spaces then deals with the spare space.
    std::string when(value({"date"}).value_or(""));
    when.append(1, ' ').append(value({"time"}).value_or(""));
    record.copy(&AccessRecord::time, compact_spaces(when));
    record.keep_or(&AccessRecord::ip, value({"c-ip", "client-ip", "x-forwarded-for"}), kAbsent);
    record.keep(&AccessRecord::method, *method);
    const std::optional<std::string_view> query = value({"cs-uri-query"});
    // An empty query or "-" adds nothing to the path. Otherwise "/a" with "x=1" becomes "/a?x=1",
    // a text that stands nowhere in the line and is therefore copied.
    if (query && !query->empty() && *query != kAbsent) {
        std::string target_with_query(*target);
        target_with_query.append(1, '?').append(*query);
        record.copy(&AccessRecord::path, path_from_url(target_with_query));
    } else {
        record.keep(&AccessRecord::path, path_from_url(*target));
    }
    record.keep(&AccessRecord::status, *status);
    record.keep_or(&AccessRecord::bytes, value({"sc-bytes", "bytes"}), kAbsent);
    keep_w3c_text(record, &AccessRecord::referer, value({"cs(referer)"}));
    keep_w3c_text(record, &AccessRecord::ua, value({"cs(user-agent)", "user-agent"}));
    record.view(&AccessRecord::reason, status_reason(*status));
    if (const std::optional<std::string_view> taken = value({"time-taken"})) {
        // For "IIS_W3C" the number is taken as milliseconds as it stands, so "250" gives 250; the
        // other sources go through parse_duration_ms. Without the column the duration stays unset.
        record.duration(source == "IIS_W3C" ? parse_u64(*taken) : parse_duration_ms(*taken));
    }
    record.view(&AccessRecord::raw, t);
    return std::move(record).finish();
}

// ---- CSV rows ----

std::optional<AccessRecord> parse_csv_record(const AccessLinePatterns& patterns, std::string_view t,
                                             const CsvHeader& header) {
    DiagSpan span{kTarget, "parse_csv_record", DiagLevel::Trace};
    // Counting the cells first turns away lines of another shape before a string is allocated for
    // each cell. A row must have exactly as many cells as the header has columns.
    if (csv_cell_count(t) != header.size()) return std::nullopt;
    const std::vector<std::string> cells = split_csv_line(t);
    const auto value = [&](Aliases aliases) { return csv_value(header, cells, aliases); };
    RecordBuilder record(t);
    record.view(&AccessRecord::raw, t);

    // A message column decides the row: if its text matches no layout, the result is no record,
    // and the method, path and status columns are not tried.
    if (const std::optional<std::string_view> message = value({"message", "log", "textpayload"})) {
        record.keep_or(&AccessRecord::source, value({"provider", "cloud", "source"}), "CSV");
        // The message and time view `cells`, which live until this call returns; by then the
        // finished record has copied the parts it needs.
        return read_message(patterns, *message, value({"timestamp", "time"}), record);
    }

    const std::optional<std::string_view> method = value({"method", "request_method", "clientrequestmethod"});
    const std::optional<std::string_view> path = value({"path", "uri", "request_uri", "clientrequesturi", "url"});
    const std::optional<std::string_view> status = value({"status", "response_status", "edgeresponsestatus"});
    // Without this shape test an unrelated line that happens to have the header's cell count would
    // become a record. Returning nothing lets parse_framed_record go on to the later readings.
    if (!method || !path || !status || !is_request_shape(*method, *status)) return std::nullopt;
    record.keep_or(&AccessRecord::source, value({"provider", "source"}), "CSV_ACCESS");
    if (const std::optional<std::string_view> time = value({"timestamp", "time"})) {
        record.copy(&AccessRecord::time, compact_time(*time));
    } else {
        record.view(&AccessRecord::time, kAbsent);
    }
    record.keep_or(&AccessRecord::ip, value({"ip", "remote_addr", "client_ip", "clientip"}), kAbsent);
    record.keep(&AccessRecord::method, *method);
    record.keep(&AccessRecord::path, path_from_url(*path));
    record.keep(&AccessRecord::status, *status);
    record.keep_or(&AccessRecord::bytes, value({"bytes", "body_bytes_sent"}), kAbsent);
    record.keep_or(&AccessRecord::referer, value({"referer", "http_referer"}), kAbsent);
    record.keep_or(&AccessRecord::ua, value({"user_agent", "ua", "http_user_agent", "clientrequestuseragent"}),
                   kAbsent);
    record.view(&AccessRecord::reason, status_reason(*status));
    if (const std::optional<std::string_view> duration =
            value({"request_time", "duration", "latency", "upstream_response_time"})) {
        record.duration(parse_duration_ms(*duration));
    }
    return std::move(record).finish();
}

// ---- wrapped and CloudWatch lines ----

// A short source word: 1 to 32 bytes of letters, digits, "-" and "_".
bool is_source_word(std::string_view cell) {
    // The limit counts bytes, while the loop below looks at decoded characters and refuses the
    // cell at the first byte sequence that does not decode.
    if (cell.empty() || cell.size() > 32) return false;
    for (const Utf8Chars::Item& item : Utf8Chars(cell)) {
        const char32_t c = item.ch.value;
        if (!item.ch.valid || !(c == '-' || c == '_' || is_alphanumeric(c))) return false;
    }
    return true;
}

std::optional<AccessRecord> parse_wrapped_line(const AccessLinePatterns& patterns, std::string_view t) {
    // Three cells need two commas, and the time cell a ":"; the message cell a request line,
    // which every layout quotes (a cell holds a double quote only where the line does).
    if (std::count(t.begin(), t.end(), ',') < 2 || !contains(t, ':') || !contains(t, '"') || csv_cell_count(t) != 3) {
        // The tests run from cheap to dear, so most lines are refused before split_csv_line builds
        // its strings. The colon and quote tests look at the whole line and are only a first
        // sieve; the first cell is tested for ":" again once split.
        return std::nullopt;
    }
    const std::vector<std::string> cells = split_csv_line(t);
    // The size test comes first because the indexing after it depends on it. A line such as
    // 10:00:01,web-1,"..." fits: a time, a source word, then the message.
    if (cells.size() != 3 || !contains(cells[0], ':') || !is_source_word(cells[1])) return std::nullopt;
    RecordBuilder record(t);
    record.keep(&AccessRecord::source, cells[1]);
    record.view(&AccessRecord::raw, t);
    return read_message(patterns, cells[2], cells[0], record);
}

std::optional<AccessRecord> parse_wrapped_record(const AccessLinePatterns& patterns, std::string_view t) {
    DiagSpan span{kTarget, "parse_wrapped_record", DiagLevel::Trace};
    if (std::optional<AccessRecord> wrapped = parse_wrapped_line(patterns, t)) return wrapped;
    Captures caps;
    // A line that matches here is settled: whatever read_message says is returned, and the table
    // pattern is not tried. A wrapped line whose message is no request, by contrast, falls through
    // to this test.
    if (may_be_cloudwatch_line(t) && patterns.cloudwatch_line.captures_at(t, 0, caps)) {
        std::string source = "AWS:";
        {
            DiagSpan stream{kTarget, "compact_stream", DiagLevel::Trace};
            source += compact_stream(group(caps, "stream"));
        }
        RecordBuilder record(t);
        record.copy(&AccessRecord::source, source);
        record.view(&AccessRecord::raw, t);
        return read_message(patterns, group(caps, "message"), group(caps, "time"), record);
    }
    // front and back need a line that is not empty, which parse_framed_record has made sure of.
    if (t.front() == '|' && t.back() == '|' && patterns.cloudwatch_table.captures_at(t, 0, caps)) {
        RecordBuilder record(t);
        record.view(&AccessRecord::source, "CLOUD_TABLE");
        record.view(&AccessRecord::raw, t);
        return read_message(patterns, group(caps, "message"), group(caps, "time"), record);
    }
    return std::nullopt;
}

// ---- JSON records ----

std::optional<std::string_view> first_string(const JsonValue& value, Aliases keys) {
    // The order of the keys is their priority. A key that gives no string is passed over, so a
    // later one can still answer.
    for (std::string_view key : keys) {
        if (std::optional<std::string_view> text = json_string(value, {key})) return text;
    }
    return std::nullopt;
}

std::optional<std::string> first_status(const JsonValue& value, Aliases keys) {
    for (std::string_view key : keys) {
        if (std::optional<std::string> text = json_status(value, key)) return text;
    }
    return std::nullopt;
}

void keep_json_time(RecordBuilder& record, std::optional<std::string_view> time) {
    if (time) {
        record.copy(&AccessRecord::time, compact_time(*time));
    } else {
        record.view(&AccessRecord::time, kAbsent);
    }
}

void keep_or_absent(RecordBuilder& record, Field field, std::optional<std::string_view> text) {
    record.keep_or(field, text, kAbsent);
}

void keep_status_or_absent(RecordBuilder& record, Field field, const std::optional<std::string>& text) {
    if (text) {
        record.copy(field, *text);
    } else {
        record.view(field, kAbsent);
    }
}

// A JSON record carrying an access line in a message member.
std::optional<AccessRecord> read_json_message(const AccessLinePatterns& patterns, std::string_view t,
                                              const JsonValue& value) {
    const std::optional<std::string_view> message = first_string(value, {"message", "log", "textPayload"});
    if (!message) return std::nullopt;
    std::optional<std::string_view> source = first_string(value, {"cloud", "provider"});
    // The nested member {"resource", "type"} is a path of two keys, asked only when neither of the
    // flat names gives a source; "JSON" stands in when this fails too.
    if (!source) source = json_string(value, {"resource", "type"});
    RecordBuilder record(t);
    record.keep_or(&AccessRecord::source, source, "JSON");
    record.view(&AccessRecord::raw, t);
    return read_message(patterns, *message, first_string(value, {"timestamp", "@timestamp", "time"}), record);
}

std::optional<AccessRecord> read_http_request(std::string_view t, const JsonValue& value, const JsonValue& http) {
    const std::optional<std::string> status = json_status(http, "status");
    // The status is the one member this reading cannot do without. A missing method becomes "GET",
    // the other missing texts "-".
    if (!status) return std::nullopt;
    RecordBuilder record(t);
    record.view(&AccessRecord::source, "GCP_HTTP");
    keep_json_time(record, json_string(value, {"timestamp"}));
    keep_or_absent(record, &AccessRecord::ip, json_string(http, {"remoteIp"}));
    record.keep_or(&AccessRecord::method, json_string(http, {"requestMethod"}), "GET");
    const std::optional<std::string_view> url = json_string(http, {"requestUrl"});
    keep_or_absent(record, &AccessRecord::path, url ? std::optional(path_from_url(*url)) : std::nullopt);
    // json_status returns a string of its own, which ends with this function, so the status is
    // copied without asking where it lies.
    record.copy(&AccessRecord::status, *status);
    keep_status_or_absent(record, &AccessRecord::bytes, json_status(http, "responseSize"));
    keep_or_absent(record, &AccessRecord::referer, json_string(http, {"referer"}));
    keep_or_absent(record, &AccessRecord::ua, json_string(http, {"userAgent"}));
    record.view(&AccessRecord::reason, status_reason(*status));
    if (const std::optional<std::string_view> latency = json_string(http, {"latency"})) {
        record.duration(parse_duration_ms(*latency));
    }
    record.view(&AccessRecord::raw, t);
    return std::move(record).finish();
}

std::optional<AccessRecord> read_flat_access(std::string_view t, const JsonValue& value) {
    const std::optional<std::string_view> method = first_string(value, {"request_method", "method", "ClientRequestMethod"});
    const std::optional<std::string> status = first_status(value, {"status", "EdgeResponseStatus", "response_status"});
    // Unlike W3C and CSV rows, the method and status need only be present here; their shape is not
    // tested. A missing path is recorded as "-".
    if (!method || !status) return std::nullopt;
    RecordBuilder record(t);
    record.keep_or(&AccessRecord::source, first_string(value, {"source", "provider"}), "JSON_ACCESS");
    keep_json_time(record, first_string(value, {"time_local", "time", "timestamp", "EdgeStartTimestamp"}));
    keep_or_absent(record, &AccessRecord::ip, first_string(value, {"remote_addr", "client_ip", "ClientIP"}));
    record.keep(&AccessRecord::method, *method);
    const std::optional<std::string_view> path = first_string(value, {"request_uri", "path", "uri", "ClientRequestURI"});
    keep_or_absent(record, &AccessRecord::path, path ? std::optional(path_from_url(*path)) : std::nullopt);
    record.copy(&AccessRecord::status, *status);
    keep_status_or_absent(record, &AccessRecord::bytes,
                          first_status(value, {"body_bytes_sent", "bytes", "EdgeResponseBytes"}));
    keep_or_absent(record, &AccessRecord::referer, first_string(value, {"http_referer", "referer"}));
    keep_or_absent(record, &AccessRecord::ua,
                   first_string(value, {"http_user_agent", "user_agent", "ClientRequestUserAgent"}));
    record.view(&AccessRecord::reason, status_reason(*status));
    if (const std::optional<std::string_view> duration =
            first_string(value, {"request_time", "upstream_response_time"})) {
        record.duration(parse_duration_ms(*duration));
    }
    record.view(&AccessRecord::raw, t);
    return std::move(record).finish();
}

// The members one of which every JSON reading needs, quoted as they stand in a line.
constinit const Lazy<KeywordTable> kJsonRecordMembers{[] {
    // These names must cover the message keys of read_json_message, the method keys of
    // read_flat_access and "httpRequest". A key added to a reading but not here would have its
    // lines turned away before they are parsed.
    return KeywordTable({{R"("message")", R"("log")", R"("textPayload")", R"("httpRequest")", R"("request_method")",
                          R"("method")", R"("ClientRequestMethod")"}});
}};

// The members of the readings of a request's own fields, quoted as they stand in a line.
constinit const Lazy<KeywordTable> kJsonRequestMembers{[] {
    // The same list without the message keys; a new method key belongs in both tables.
    return KeywordTable({{R"("httpRequest")", R"("request_method")", R"("method")", R"("ClientRequestMethod")"}});
}};

std::optional<AccessRecord> parse_json_record(const AccessLinePatterns& patterns, std::string_view t) {
    // Only an object has members to read, and a line cut short is not worth a parse; nor is one
    // that names none of the members a reading needs (unless an escape could spell one).
    if (t.front() != '{' || t.back() != '}') return std::nullopt;
    if (!kJsonRecordMembers->contains_any(t) && !contains(t, "\\u")) return std::nullopt;
    // A message is read only when it holds a double quote, which a string without a backslash
    // cannot: without one, only a request's own fields can make a record.
    if (!contains(t, '\\') && !kJsonRequestMembers->contains_any(t)) return std::nullopt;
    DiagSpan span{kTarget, "parse_json_record", DiagLevel::Trace};
    JsonValue value;
    try {
        value = JsonValue::parse(t);
    } catch (const JsonError&) {
        // A line that begins and ends with braces but is not JSON counts as no record, so the
        // caller goes on to the plain reading.
        return std::nullopt;
    }
    // A message that holds no request does not end the search: the object may still carry the
    // request in its own members. Once "httpRequest" is present, however, its reading is final and
    // the flat members are not tried.
    if (std::optional<AccessRecord> wrapped = read_json_message(patterns, t, value)) return wrapped;
    if (const JsonValue* http = value.find("httpRequest")) return read_http_request(t, value, *http);
    return read_flat_access(t, value);
}

// A line's readings before the plain line's, in their order: a W3C row (when `w3c` is given), a
// CSV row (when `csv` is given), a wrapped or CloudWatch line, a JSON record. `t` is the line
// trimmed; `skip` is set for a line that no reading fits, the plain line's included.
std::optional<AccessRecord> parse_framed_record(const AccessLinePatterns& patterns, std::string_view t,
                                                const std::optional<CsvHeader>& csv,
                                                const std::optional<W3cFields>& w3c, bool& skip) {
    // The empty test stands first so that front is not called on an empty line; the readings below
    // rely on it as well.
    skip = t.empty() || t.front() == '#';
    // Past the header rows every reading needs a double quote: the wrapped, CloudWatch and plain
    // lines quote their request line, and a JSON record with a member quotes its name.
    skip = skip || (!w3c && !csv && !contains(t, '"')) || is_cloudwatch_table_noise(t);
    if (skip) return std::nullopt;
    // A header in force does not claim the line. A row that does not fit falls through to the
    // later readings, so ordinary access lines under an old header are still read.
    if (w3c) {
        if (std::optional<AccessRecord> record = parse_w3c_record(t, *w3c)) return record;
    }
    if (csv) {
        if (std::optional<AccessRecord> record = parse_csv_record(patterns, t, *csv)) return record;
    }
    if (std::optional<AccessRecord> record = parse_wrapped_record(patterns, t)) return record;
    return parse_json_record(patterns, t);
}

}  // namespace

std::optional<AccessRecord> parse_access_message(const AccessLinePatterns& patterns, std::string_view line,
                                                 std::string_view source, std::optional<std::string_view> time,
                                                 std::string_view raw) {
    // `line` is the only text the record may view. `source`, `raw` and `time` are copied when they
    // lie outside it, so the caller need not keep those alive.
    RecordBuilder record(line);
    record.keep(&AccessRecord::source, source);
    record.keep(&AccessRecord::raw, raw);
    return read_message(patterns, line, time, record);
}

std::optional<AccessRecord> parse_access_record(const AccessLinePatterns& patterns, std::string_view line,
                                                const std::optional<CsvHeader>& csv,
                                                const std::optional<W3cFields>& w3c, CombinedMatches* found) {
    DiagSpan span{kTarget, "parse_access_record", DiagLevel::Trace};
    const std::string_view t = trim(line);
    bool skip = false;
    if (std::optional<AccessRecord> record = parse_framed_record(patterns, t, csv, w3c, skip)) return record;
    // `skip` separates a line no reading can fit from one that merely has no frame; only the
    // latter goes on to the five layouts.
    if (skip) return std::nullopt;
    // Built on the untrimmed line because `raw` keeps it so; the trimmed `t` lies within it, and
    // the fields can still be viewed.
    RecordBuilder record(line);
    record.view(&AccessRecord::source, "WEB");
    record.view(&AccessRecord::raw, line);
    return read_message(patterns, t, std::nullopt, record, found);
}

bool reads_access_record(const AccessLinePatterns& patterns, std::string_view line,
                         const std::optional<CsvHeader>& csv, const std::optional<W3cFields>& w3c) {
    DiagSpan span{kTarget, "reads_access_record", DiagLevel::Trace};
    const std::string_view t = trim(line);
    bool skip = false;
    if (parse_framed_record(patterns, t, csv, w3c, skip)) return true;
    // Without captures the load balancer, Envoy and Uvicorn patterns are only matched and no plain
    // record is built. The framed readings above do build theirs, and it is thrown away.
    return !skip && message_layout(patterns, t, nullptr) != MessageLayout::None;
}

bool is_access_record_line(std::string_view line) {
    // With no header state, a W3C or CSV row that depends on its header is not recognised by this
    // call.
    return reads_access_record(access_line_patterns(), line, std::nullopt, std::nullopt);
}

}  // namespace brevora
