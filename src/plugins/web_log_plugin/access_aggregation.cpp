/*
 * Builds the aggregated text of an access log in one straight run of stages.
 * compress_access_records parses the text, stops without output when the log is refused, and then
 * appends to a single string, so the order of the calls is the order of the result. The
 * statistics, the collection and the token maps are computed once and shared by the later stages.
 */
#include "plugins/web_log_plugin/access_aggregation.hpp"

#include "core/utils/diagnostics.hpp"
#include "plugins/web_log_plugin/access_anomaly_block.hpp"
#include "plugins/web_log_plugin/access_attention_lines.hpp"
#include "plugins/web_log_plugin/access_collection.hpp"
#include "plugins/web_log_plugin/access_log_split.hpp"
#include "plugins/web_log_plugin/access_summary_lines.hpp"
#include "plugins/web_log_plugin/access_summary_stats.hpp"
#include "plugins/web_log_plugin/access_tokens.hpp"

namespace brevora {

namespace {

constexpr std::string_view kTarget = "brevora::plugins::web_log_plugin::methods";

void emit_passthrough_lines(std::string& out, const AccessLog& log) {
    DiagSpan span{kTarget, "emit_passthrough_lines", DiagLevel::Trace};
    for (std::string_view line : log.passthrough) out.append(line).append(1, '\n');
}

}  // namespace

std::optional<std::string> compress_access_records(const AccessLinePatterns& patterns, std::string_view text,
                                                   CombinedMatches* found) {
    DiagSpan span{kTarget, "compress_access_records", DiagLevel::Trace};
    const AccessLog log = parse_access_records_and_passthrough(patterns, text, found);
    if (refuses_aggregation(log)) return std::nullopt;
    const AccessSummaryStats stats = collect_access_summary_stats(log);
    std::string out;
    emit_passthrough_lines(out, log);
    // When this applies, the text ends with the summary after the passthrough lines, and no
    // collection is built.
    if (try_emit_compact_health_summary(out, log, stats)) return out;
    const AccessV3Collection collection = collect_access_v3_collection(log);
    const TokenMap ip_tokens = build_ip_tokens(collection);
    const TokenMap ua_tokens = build_ua_tokens(collection);
    // append_access_v3_ir tests the same condition itself, so both places need the same arguments
    // to agree.
    const bool v3 = should_emit_access_v3(log.size(), !collection.scans.empty());
    emit_access_summary_block(out, log, stats, v3, ip_tokens, ua_tokens);
    append_access_v3_ir(out, log, collection, ip_tokens, ua_tokens);
    emit_access_anomaly_lines(out, log, stats, collection, v3);
    emit_access_slow_lines(out, log, stats);
    return out;
}

}  // namespace brevora
