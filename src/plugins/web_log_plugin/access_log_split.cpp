#include "plugins/web_log_plugin/access_log_split.hpp"

#include <algorithm>
#include <optional>
#include <string>

#include "core/utils/diagnostics.hpp"
#include "core/utils/lines.hpp"
#include "core/utils/unicode.hpp"
#include "plugins/web_log_plugin/access_classes.hpp"
#include "plugins/web_log_plugin/access_fields.hpp"
#include "plugins/web_log_plugin/access_record_reader.hpp"

namespace brevora {

namespace {

constexpr std::string_view kTarget = "brevora::plugins::web_log_plugin::methods";

}  // namespace

AccessLog parse_access_records_and_passthrough(const AccessLinePatterns& patterns, std::string_view text,
                                               CombinedMatches* found) {
    DiagSpan span{kTarget, "parse_access_records_and_passthrough", DiagLevel::Trace};
    AccessLog log;
    // Room for a record per line at once: growing by doubling would hold two copies at its peak.
    const std::size_t most = line_count(text);
    log.records.reserve(most);
    log.routes.reserve(most);
    std::optional<CsvHeader> csv;
    std::optional<W3cFields> w3c;
    std::string route;
    for (const std::string_view line : lines(text)) {
        const std::string_view t = trim(line);
        if (std::optional<W3cFields> fields = w3c_header(t)) {
            w3c = std::move(fields);
            continue;
        }
        if (t.starts_with('#')) continue;
        if (std::optional<CsvHeader> header = csv_header(t)) {
            csv = std::move(header);
            continue;
        }
        if (is_cloudwatch_table_noise(t)) continue;
        if (std::optional<AccessRecord> record = parse_access_record(patterns, line, csv, w3c, found)) {
            normalize_route_into(record->path, route);
            log.routes.push_back(log.route_texts.keep(route));
            log.records.push_back(std::move(*record));
        } else {
            log.passthrough.push_back(line);
        }
    }
    return log;
}

bool refuses_aggregation(const AccessLog& log) {
    if (log.size() < 2) return true;
    return std::any_of(log.records.begin(), log.records.end(), [](const AccessRecord& record) {
        return record.status.starts_with('1') || (record.status.starts_with('3') && record.status != "304");
    });
}

}  // namespace brevora
