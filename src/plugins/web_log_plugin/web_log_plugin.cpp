#include "plugins/web_log_plugin/web_log_plugin.hpp"

#include <algorithm>
#include <optional>
#include <string>

#include "core/text_slicer/slice_lines.hpp"
#include "core/utils/diagnostics.hpp"
#include "core/utils/numbers.hpp"
#include "core/utils/text_utils.hpp"
#include "core/utils/unicode.hpp"
#include "plugins/plugin_common/line_share.hpp"
#include "plugins/web_log_plugin/access_aggregation.hpp"
#include "plugins/web_log_plugin/access_fields.hpp"
#include "plugins/web_log_plugin/access_line_records.hpp"
#include "plugins/web_log_plugin/access_record_reader.hpp"
#include "plugins/web_log_plugin/web_log_restoration.hpp"

namespace brevora {

namespace {

constexpr std::string_view kTarget = "brevora::plugins::web_log_plugin::methods";
constexpr std::size_t kSampleLines = 12;
constexpr float kMatchShare = 0.25f;
constexpr float kConfidenceBonus = 0.2f;

// The number written after the first "records=" of the aggregated form; 0 when there is none.
std::uint64_t aggregate_record_count(std::string_view aggregated) {
    DiagSpan span{kTarget, "aggregate_record_count", DiagLevel::Trace};
    constexpr std::string_view kRecords = "records=";
    const std::size_t at = aggregated.find(kRecords);
    if (at == std::string_view::npos) return 0;
    const std::string_view rest = aggregated.substr(at + kRecords.size());
    const std::size_t digits = std::find_if_not(rest.begin(), rest.end(), is_ascii_digit) - rest.begin();
    return parse_u64(rest.substr(0, digits)).value_or(0);
}

// The aggregated form when it is there and shorter than the per-line form, or shorter than the
// input with two records or more.
bool takes_aggregated(const std::optional<std::string>& aggregated, std::string_view per_line,
                      std::string_view input) {
    if (!aggregated) return false;
    if (aggregated->size() < per_line.size()) return true;
    return aggregated->size() < input.size() && aggregate_record_count(*aggregated) >= 2;
}

}  // namespace

std::type_index WebLogPlugin::type_id() const { return typeid(WebLogPlugin); }

std::pair<bool, float> WebLogPlugin::can_handle(const Slice& slice) const {
    const std::string_view text = slice.text.view();
    if (text.empty()) return {false, 0.0f};
    // A line is the plugin's through a double quote (a request line, a JSON record), a "#" (a
    // W3C header, an nginx error line) or a "," (a CSV header, before which no row is read): a
    // slice without any of them has no such line, and gets the confidence of a share of none.
    if (!contains(text, '"') && !contains(text, '#') && !contains(text, ',')) return {false, kConfidenceBonus};
    std::optional<CsvHeader> csv;
    std::optional<W3cFields> w3c;
    const AccessLinePatterns& patterns = access_line_patterns();
    const auto is_own = [&](std::string_view line) {
        const std::string_view t = trim(line);
        if (std::optional<W3cFields> fields = w3c_header(t)) {
            w3c = std::move(fields);
            return true;
        }
        if (t.starts_with('#')) return false;
        if (std::optional<CsvHeader> header = csv_header(t)) {
            csv = std::move(header);
            return true;
        }
        if (reads_access_record(patterns, line, csv, w3c)) return true;
        return may_be_nginx_error_line(line) && patterns.nginx_error.is_match(line);
    };
    const auto [matched, share] = claim_by_line_share(lines(slice), kSampleLines, kMatchShare, is_own);
    return {matched, std::min(share + kConfidenceBonus, 1.0f)};
}

ClaimLiterals WebLogPlugin::claim_literals() const { return ClaimLiterals::always_asked(); }

PluginOutput WebLogPlugin::compress(const Slice& slice, PluginCallContext& ctx) const {
    const DiagSpan span{kTarget, "compress", DiagLevel::Trace};
    const std::string_view text = slice.text.view();
    // The aggregated form first: its records are gone before the per-line form is built.
    const AccessLinePatterns& patterns = access_line_patterns();
    // Both forms read the same lines: the combined lines' matches of the first serve the second.
    CombinedMatches found;
    std::optional<std::string> aggregated = compress_access_records(patterns, text, &found);
    std::string per_line = access_line_form(patterns, text, ctx.dict_manager, &found);
    std::string chosen = takes_aggregated(aggregated, per_line, text) ? std::move(*aggregated) : std::move(per_line);
    return single_text_output(guard_no_inflation(text, std::move(chosen)), kWebLogPluginName);
}

PluginOutput WebLogPlugin::compress_in_arena(const Slice& slice, PluginCallContext& ctx) const {
    return compress(slice, ctx);
}

std::string WebLogPlugin::decompress(std::string_view text, const Dictionary& dictionary) const {
    return restore_web_log(text, dictionary);
}

bool WebLogPlugin::decompress_may_change(std::string_view text, const Dictionary&) const {
    return holds_web_log_lines(text);
}

std::vector<std::string_view> WebLogPlugin::chain_plugins() const { return {"smart_path"}; }

// The block as the plugin would see it in its slice: the dispatcher removes terminal escapes
// first, so a coloured request is a request too.
bool WebLogPlugin::keeps_repeated_line(std::string_view block) const {
    return is_access_record_line(strip_ansi_cow(block).view());
}

}  // namespace brevora
