#include "plugins/pulumi_plugin/pulumi_plugin.hpp"

#include <optional>
#include <vector>

#include <fmt/format.h>

#include "core/dictionary_manager/dictionary_manager.hpp"
#include "core/utils/diagnostics.hpp"
#include "core/utils/keyword_table.hpp"
#include "core/utils/lines.hpp"
#include "core/utils/once.hpp"
#include "core/utils/regex.hpp"
#include "core/utils/text_utils.hpp"
#include "core/utils/unicode.hpp"
#include "plugins/infra_tools_common/infra_tools_common.hpp"

namespace brevora {

namespace {

constexpr std::string_view kTarget = "brevora::plugins::pulumi_plugin::methods";

constexpr std::string_view kKeywords[] = {"previewing update", "updating (", "pulumi:pulumi:stack", "pulumi up"};
constinit const Lazy<KeywordTable> g_keywords{[] { return KeywordTable(kKeywords, KeywordCase::AsciiInsensitive); }};

// "+ aws:s3/bucket:Bucket my-bucket create": the sign, the type and the name.
const LazyRegex g_operation_line{R"(^\s*([+\-~])\s+([\w./-]+:[\w:./-]+)\s+([\w./-]+))"};

// Operation counts by letter.
struct OperationCounts {
    std::size_t added = 0;
    std::size_t modified = 0;
    std::size_t deleted = 0;

    // The letter of a sign, counted.
    std::string_view count(char sign) {
        switch (sign) {
            case '+': ++added; return "A";
            case '~': ++modified; return "M";
            default: ++deleted; return "D";
        }
    }
    std::size_t total() const { return added + modified + deleted; }
};

// The one line of a run without operations; nothing when none applies.
std::optional<std::string> fallback_line(std::string_view text) {
    // A line holds "unchanged" exactly when its trimmed form does.
    if (contains_ignore_ascii_case(text, "unchanged")) return first_line_holding(text, "unchanged");
    if (contains_ignore_ascii_case(text, "current stack outputs")) {
        std::size_t outputs = 0;
        for (std::string_view line : lines(text)) outputs += contains(trim_start(line), " : ") ? 1 : 0;
        return fmt::format("OUTPUTS: {}", outputs);
    }
    if (contains_ignore_ascii_case(text, "successfully installed plugin")) {
        return first_line_holding(text, "Successfully installed");
    }
    for (std::string_view line : lines(text)) {
        if (line.starts_with('v')) return std::string(line);
    }
    return std::nullopt;
}

}  // namespace

PulumiPlugin::PulumiPlugin()
    : KeywordToolPlugin(kPulumiPluginName, kPulumiPluginPriority, ClaimLiterals::any_case_blind(kKeywords),
                        [](std::string_view text) { return g_keywords->contains_any(text); }, compact_pulumi) {}

std::type_index PulumiPlugin::type_id() const { return typeid(PulumiPlugin); }

std::string compact_pulumi(std::string_view text, DictionaryManager* manager) {
    const DiagSpan span{kTarget, "compact_pulumi", DiagLevel::Trace};
    std::vector<std::string> out;
    const std::string_view first_line = push_first_non_empty_line(out, text);
    std::vector<std::string> records;
    OperationCounts counts;
    Captures caps;
    for (std::string_view line : lines(text)) {
        const std::string_view trimmed = trim(line);
        // A trimmed operation line starts with its sign.
        const bool signed_line = !trimmed.empty() && (trimmed[0] == '+' || trimmed[0] == '-' || trimmed[0] == '~');
        if (signed_line && g_operation_line->captures_at(trimmed, 0, caps)) {
            const std::string_view letter = counts.count((*caps.get(1))[0]);
            const std::string resource = fmt::format("{} {}", *caps.get(2), *caps.get(3));
            records.push_back(fmt::format("{} {}", letter, compact_path_if_managed(manager, resource)));
            // A failed step ("updating failed ... error: ...") would read as a plain record: its
            // line is kept too, in its place among the error lines.
            if (is_error_line(trimmed) && !is_kept_first_line(trimmed, first_line)) out.emplace_back(trimmed);
        } else if (trimmed.starts_with("Resources:")) {
            out.push_back(collapse_blank_runs(trimmed));
        } else if (is_error_line(trimmed) && !is_kept_first_line(trimmed, first_line)) {
            out.emplace_back(trimmed);
        }
    }
    if (counts.total() != 0) {
        out.push_back(fmt::format("OPS: +{} ~{} -{}", counts.added, counts.modified, counts.deleted));
    }
    for (std::string& record : records) out.push_back(std::move(record));
    if (out.size() < 2) {
        if (std::optional<std::string> line = fallback_line(text)) out.push_back(std::move(*line));
    }
    return join_lines_or_original(std::move(out), text);
}

}  // namespace brevora
