#include "plugins/web_log_plugin/access_log_split.hpp"

#include <algorithm>
#include <optional>
#include <string>

#include "core/utils/diagnostics.hpp"
#include "core/utils/lines.hpp"
#include "core/utils/unicode.hpp"
#include "plugins/web_log_plugin/access_classes.hpp"
#include "plugins/log_fields_common/log_fields.hpp"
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
    const LineRange text_lines = lines(text);
    for (auto at = text_lines.begin(); at != text_lines.end();) {
        const std::string_view line = *at;
        const std::string_view next_line = ++at == text_lines.end() ? std::string_view() : *at;
        const std::string_view t = trim(line);
        if (std::optional<W3cFields> fields = w3c_header(t)) {
            w3c = std::move(fields);
            continue;
        }
        if (t.starts_with('#')) continue;
        // A line that names the columns heads a table only above its rows, the first one a request
        // read under it: a program's help line ("-h, --help  show this help message and exit")
        // is no header.
        if (std::optional<CsvHeader> header = csv_header(t);
            header && opens_csv_rows(header->size(), trim(next_line)) &&
            reads_access_record(patterns, next_line, header, w3c)) {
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
