#include "plugins/cloudformation_plugin/cloudformation_plugin.hpp"

#include <algorithm>
#include <cstdint>
#include <map>
#include <vector>

#include <fmt/format.h>

#include "core/utils/diagnostics.hpp"
#include "core/utils/lines.hpp"
#include "core/utils/once.hpp"
#include "core/utils/regex.hpp"
#include "core/utils/text_utils.hpp"
#include "core/utils/unicode.hpp"
#include "plugins/infra_tools_common/infra_tools_common.hpp"

namespace brevora {

namespace {

constexpr std::string_view kTarget = "brevora::plugins::cloudformation_plugin::methods";

constexpr std::size_t kMaxEvents = 80;
constexpr std::size_t kMaxFailures = 8;
constexpr std::size_t kMaxFallbackLines = 80;

constexpr std::string_view kKeywords[] = {"cloudformation", "aws cloudformation", "create_in_progress",
                                         "update_rollback"};
constinit const Lazy<KeywordTable> g_keywords{[] { return KeywordTable(kKeywords, KeywordCase::AsciiInsensitive); }};

// "CREATE_COMPLETE  AWS::S3::Bucket  Logs": the status is capture 1.
const LazyRegex g_status_line{R"((?i)([A-Z0-9]+_[A-Z0-9_]+)\s+([A-Za-z0-9-]+)?\s*(.*)$)"};

// A table rule: only "|" and "-".
bool is_table_rule(std::string_view line) {
    return std::all_of(line.begin(), line.end(), [](char c) { return c == '|' || c == '-'; });
}

// The first line whose trimmed form is not empty, as it stands (without its line break).
std::string_view first_non_empty_line(std::string_view text) {
    for (std::string_view line : lines(text)) {
        if (!trim(line).empty()) return line;
    }
    return {};
}

bool holds_line(const std::vector<std::string>& out, std::string_view line) {
    return std::find(out.begin(), out.end(), line) != out.end();
}

}  // namespace

CloudformationPlugin::CloudformationPlugin()
    : KeywordToolPlugin(kCloudformationPluginName, kCloudformationPluginPriority, g_keywords, kKeywords,
                        [](std::string_view text, DictionaryManager*) { return compact_cloudformation(text); }) {}

std::type_index CloudformationPlugin::type_id() const { return typeid(CloudformationPlugin); }

std::string compact_cloudformation(std::string_view text) {
    const DiagSpan span{kTarget, "compact_cloudformation", DiagLevel::Trace};
    std::vector<std::string> out;
    const std::string_view kept_first_line = push_first_non_empty_line(out, text);
    const std::string_view first_line = first_non_empty_line(text);
    std::map<std::string, std::uint64_t, std::less<>> status_counts;
    std::vector<std::string> events;
    std::vector<std::string> failures;
    // Only the events and failures that can be shown are kept.
    auto add_event = [&](std::string event) {
        if (events.size() < kMaxEvents) events.push_back(std::move(event));
    };
    auto add_failure = [&](std::string failure) {
        if (failures.size() < kMaxFailures) failures.push_back(std::move(failure));
    };
    Captures caps;
    for (std::string_view line : lines(text)) {
        const std::string_view trimmed = trim(line);
        if (trimmed.empty() || trimmed == first_line || is_table_rule(trimmed)) continue;
        // An indented first line is walked like the others, but as an error line it is shown once.
        if (is_kept_first_line(trimmed, kept_first_line) && is_error_line(trimmed)) continue;
        // A status holds an underscore.
        if (contains(trimmed, '_') && g_status_line->captures_at(trimmed, 0, caps)) {
            const std::string status = to_ascii_upper(*caps.get(1));
            ++status_counts[status];
            std::string event = collapse_blank_runs(trimmed);
            if (contains(status, "FAILED") || contains(status, "ROLLBACK")) add_failure(event);
            add_event(std::move(event));
        } else if (is_error_line(trimmed)) {
            add_failure(std::string(trimmed));
        } else {
            add_event(collapse_blank_runs(trimmed));
        }
    }
    if (!status_counts.empty()) {
        std::string summary = "EVENTS:";
        for (const auto& [status, count] : status_counts) {
            fmt::format_to(std::back_inserter(summary), " {}={}", status, count);
        }
        out.push_back(std::move(summary));
    }
    for (std::string& event : events) out.push_back(std::move(event));
    for (std::string& failure : failures) {
        if (!holds_line(out, failure)) out.push_back(std::move(failure));
    }
    if (out.size() < 2) {
        std::size_t taken = 0;
        for (std::string_view line : lines(text)) {
            if (taken == kMaxFallbackLines) break;
            if (trim(line).empty()) continue;
            out.push_back(collapse_blank_runs(line));
            ++taken;
        }
    }
    return join_lines_or_original(std::move(out), text);
}

}  // namespace brevora
