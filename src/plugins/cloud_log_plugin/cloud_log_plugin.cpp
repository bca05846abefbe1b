#include "plugins/cloud_log_plugin/cloud_log_plugin.hpp"

#include <algorithm>

#include "core/text_slicer/slice_lines.hpp"
#include "core/utils/diagnostics.hpp"
#include "core/utils/unicode.hpp"
#include "plugins/cloud_log_plugin/cloud_access_summary.hpp"
#include "plugins/cloud_log_plugin/cloud_collection.hpp"
#include "plugins/cloud_log_plugin/cloud_detection.hpp"
#include "plugins/cloud_log_plugin/cloud_record_rendering.hpp"
#include "plugins/cloud_log_plugin/cloud_table_records.hpp"
#include "plugins/cloud_log_plugin/cloud_text_records.hpp"
#include "plugins/log_fields_common/error_mentions.hpp"

namespace brevora {

namespace {

constexpr std::string_view kTarget = "brevora::plugins::cloud_log_plugin::methods";
constexpr float kMatchScore = 0.35f;

// Whether a record was read from a plain log line that names no provider: a line of time, level,
// logger and message, which every program that logs writes.
bool is_plain_log_record(const CloudCollection& collection, std::size_t index) {
    return collection.plain_log_lines[index] && collection.records[index].provider == "cloud";
}

// Which records read from plain log lines keep_plain_log_lines turns into other lines.
enum class PlainLines { NamingNoProvider, Every };

// Turns the records read from plain log lines (those that name no provider, or every one) into
// other lines of the text.
void keep_plain_log_lines(CloudCollection& collection, PlainLines which) {
    CloudCollection kept;
    kept.command_lines = std::move(collection.command_lines);
    std::size_t record = 0;
    std::size_t passthrough = 0;
    for (CloudLineKind kind : collection.order) {
        if (kind == CloudLineKind::Passthrough) {
            kept.passthrough_lines.push_back(collection.passthrough_lines[passthrough++]);
        } else if (kind == CloudLineKind::Record) {
            if (which == PlainLines::Every ? collection.plain_log_lines[record] : is_plain_log_record(collection, record)) {
                kept.passthrough_lines.push_back(collection.record_lines[record]);
                kind = CloudLineKind::Passthrough;
            } else {
                kept.records.push_back(std::move(collection.records[record]));
                kept.record_lines.push_back(collection.record_lines[record]);
                kept.plain_log_lines.push_back(collection.plain_log_lines[record]);
            }
            ++record;
        }
        kept.order.push_back(kind);
    }
    collection = std::move(kept);
}

// Whether the plain log lines of a collection are a cloud tool's output by more than a line or a
// heading that any text may quote: the text opens with a cloud log command, or a quarter of its
// records come from lines of a provider's own (JSON records, table and CSV rows).
bool plain_lines_have_cloud_frame(const CloudCollection& collection) {
    if (!collection.order.empty() && collection.order.front() == CloudLineKind::Command) return true;
    const auto plain = static_cast<std::size_t>(
        std::count(collection.plain_log_lines.begin(), collection.plain_log_lines.end(), true));
    return 4 * (collection.records.size() - plain) >= collection.records.size();
}

// The records and other lines of a text, whose lines are `text_lines`. A plain log line that names
// no provider is a record only in a text with a sign of cloud log output other than the words
// "timestamp" and "message" (`has_sign`, asked only when the text holds such a line), which any
// output may hold; and plain log lines are records only within a cloud tool's frame
// (plain_lines_have_cloud_frame).
template <class HasSign>
CloudCollection collect_cloud_log(std::string_view text, const LineRange& text_lines, HasSign&& has_sign) {
    CloudCollection collection = collect_cloud_records(text, text_lines);
    bool plain = false;
    for (std::size_t i = 0; i < collection.records.size() && !plain; ++i) plain = is_plain_log_record(collection, i);
    if (plain && !has_sign()) keep_plain_log_lines(collection, PlainLines::NamingNoProvider);
    if (!plain_lines_have_cloud_frame(collection)) keep_plain_log_lines(collection, PlainLines::Every);
    return collection;
}

// The collection of a text with a cloud signal and at least one record. Most texts have no line
// that may be a record, which one look at each line tells sooner than a search for the signal.
std::optional<CloudCollection> collect_cloud_envelope(std::string_view text) {
    if (!may_hold_cloud_record(text)) return std::nullopt;
    const CloudWords words = find_cloud_words(text);
    const LineRange text_lines = lines(text);
    if (!has_cloud_shell_signal(text_lines, words)) return std::nullopt;
    CloudCollection collection =
        collect_cloud_log(text, text_lines, [&] { return has_cloud_output_sign(text_lines, words); });
    if (collection.records.empty()) return std::nullopt;
    return collection;
}

// Whether a record keeps its whole line, without trailing white space, in place of its message
// or its record line: the line names an error that the message does not (a level, an error
// field). An access line tells a failed request by its status, so a request answered from 400
// on keeps the access line made for it; one answered with success keeps its line, which alone
// tells its error.
bool keeps_its_line(const CloudCollection& collection, std::size_t index) {
    const CloudRecord& record = collection.records[index];
    if (!message_drops_error(collection.record_lines[index], record.message)) return false;
    const std::optional<CloudAccessRecord> access = parse_access_record(record);
    return !access || !is_error_status(access->status);
}

// What a record leaves in the unwrapped text: its message or its line, without trailing white space.
std::string_view unwrapped_record(const CloudCollection& collection, std::size_t index) {
    if (keeps_its_line(collection, index)) return trim_end(collection.record_lines[index]);
    return trim_end(collection.records[index].message);
}

// Calls `line(kind, text)` for every kept line in input order, a record's text being
// unwrapped_record.
template <class Line>
void for_each_kept_line(const CloudCollection& collection, Line&& line) {
    std::size_t command = 0;
    std::size_t record = 0;
    std::size_t passthrough = 0;
    for (const CloudLineKind kind : collection.order) {
        switch (kind) {
            case CloudLineKind::Command: line(kind, collection.command_lines[command++]); break;
            case CloudLineKind::Record: line(kind, unwrapped_record(collection, record++)); break;
            case CloudLineKind::Passthrough: line(kind, collection.passthrough_lines[passthrough++]); break;
        }
    }
}

// The "$CL|REC|" line of every record (or its line, keeps_its_line) and every passthrough line,
// in input order: a traceback stays after the record that it belongs to.
void append_record_lines_in_place(std::string& out, const CloudCollection& collection) {
    CloudRecordLines record_lines;
    std::size_t record = 0;
    std::size_t passthrough = 0;
    for (const CloudLineKind kind : collection.order) {
        if (kind == CloudLineKind::Record) {
            if (keeps_its_line(collection, record)) {
                out.append(trim_end(collection.record_lines[record])).append(1, '\n');
            } else {
                record_lines.append(out, collection.records[record]);
            }
            ++record;
        } else if (kind == CloudLineKind::Passthrough) {
            out.append(collection.passthrough_lines[passthrough++]).append(1, '\n');
        }
    }
}

// The access-summary form when every record (two at least) is an access line: the other lines
// in input order, so that an error line among the requests is kept, then one line per kind of
// request.
std::optional<std::string> render_access_summary(const CloudCollection& collection) {
    std::optional<std::vector<CloudAccessRecord>> access = collect_strict_access_records(collection.records);
    if (!access || access->size() < 2) return std::nullopt;
    std::string out;
    append_lines_with_newline(out, collection.passthrough_lines);
    for (const std::vector<CloudAccessRecord>& group : group_access_records(std::move(*access))) {
        if (std::optional<std::string> line = format_access_summary_line(group)) out += *line;
    }
    return out;
}

}  // namespace

std::string compress_cloud_records(std::string_view text) { return compress_cloud_records(text, lines(text)); }

std::string compress_cloud_records(std::string_view text, const LineRange& text_lines) {
    const DiagSpan span{kTarget, "compress_cloud_records", DiagLevel::Trace};
    if (std::optional<std::string> rendered = render_multiline_csv_records(text)) {
        return guard_no_inflation(text, std::move(*rendered));
    }
    const CloudCollection collection = collect_cloud_log(
        text, text_lines, [&] { return has_cloud_output_sign(text_lines, find_cloud_words(text)); });
    if (collection.records.empty()) return std::string(text);
    std::string out;
    append_lines_with_newline(out, collection.command_lines);
    if (std::optional<std::string> summary = render_access_summary(collection)) {
        out += *summary;
    } else {
        append_cloud_meta_line(out, collection.records);
        append_record_lines_in_place(out, collection);
    }
    return guard_no_inflation(text, std::move(out));
}

std::type_index CloudLogPlugin::type_id() const { return typeid(CloudLogPlugin); }

namespace {

// The claim of a slice whose gate words are `words`.
std::pair<bool, float> claim_cloud_log(const Slice& slice, const CloudWords& words) {
    const std::string_view text = slice.text.view();
    const LineRange text_lines = lines(slice);
    if (!has_cloud_shell_signal(text_lines, words)) return {false, 0.0f};
    float sum = 0.0f;
    sum += detect_cloud_cli_hint_score(words);
    sum += detect_structured_field_hint_score(words);
    sum += detect_table_or_csv_hint_score(words);
    sum += detect_parse_ratio_score(text, text_lines, words);
    if (!(sum >= kMatchScore)) return {false, 0.0f};
    return {true, std::min(sum, 1.0f)};
}

}  // namespace

std::pair<bool, float> CloudLogPlugin::can_handle(const Slice& slice) const {
    return claim_cloud_log(slice, find_cloud_words(slice.text.view()));
}

std::pair<bool, float> CloudLogPlugin::can_handle_scanned(const Slice& slice, bool case_blind_literal_found) const {
    // Every word that sets one of the words' marks is a case-blind claim literal, or "timestamp",
    // which counts only beside "message", one of them.
    return claim_cloud_log(slice, case_blind_literal_found ? find_cloud_words(slice.text.view()) : CloudWords{});
}

namespace {
constexpr std::string_view kJsonOpen[] = {"{"};
}  // namespace

ClaimLiterals CloudLogPlugin::claim_literals() const { return ClaimLiterals::any_of(kJsonOpen, cloud_signal_words()); }

ClaimLiterals CloudLogPlugin::envelope_literals() const { return claim_literals(); }

PluginOutput CloudLogPlugin::compress(const Slice& slice, PluginCallContext&) const {
    return single_text_output(compress_cloud_records(slice.text.view(), lines(slice)), kCloudLogPluginName);
}

PluginOutput CloudLogPlugin::compress_in_arena(const Slice& slice, PluginCallContext&) const {
    return single_text_output(compress_cloud_records(slice.text.view(), lines(slice)), kCloudLogPluginName);
}

std::optional<std::string> CloudLogPlugin::unwrap_envelope(std::string_view text) const {
    const DiagSpan span{kTarget, "unwrap_envelope", DiagLevel::Trace};
    const std::optional<CloudCollection> collection = collect_cloud_envelope(text);
    if (!collection) return std::nullopt;
    std::string out;
    out.reserve(text.size());
    for_each_kept_line(*collection, [&](CloudLineKind, std::string_view line) { out.append(line).append(1, '\n'); });
    // Records kept whole and nothing else removed: there was no envelope to take off.
    if (out == text) return std::nullopt;
    return out;
}

std::optional<std::pair<std::string, std::string>> CloudLogPlugin::peel_document(std::string_view text) const {
    const DiagSpan span{kTarget, "peel_document", DiagLevel::Trace};
    const std::optional<CloudCollection> collection = collect_cloud_envelope(text);
    if (!collection) return std::nullopt;
    // The command lines that lead the text go before the "$CL|META|" line; every later line,
    // a later command line too, stays in its place in the inner document, which ends in a line
    // feed where the text does.
    std::string envelope;
    std::string inner;
    bool leading = true;
    for_each_kept_line(*collection, [&](CloudLineKind kind, std::string_view line) {
        if (leading && kind == CloudLineKind::Command) {
            envelope.append(line).append(1, '\n');
            return;
        }
        if (!leading) inner += '\n';
        inner.append(line);
        leading = false;
    });
    append_cloud_meta_line(envelope, collection->records);
    // Without an envelope the pipeline would put the text's first line before the document,
    // which holds that line (or its message) already.
    if (envelope.empty()) return std::nullopt;
    if (text.ends_with('\n')) inner += '\n';
    return std::pair{std::move(envelope), std::move(inner)};
}

}  // namespace brevora
