#include "plugins/helm_plugin/helm_plugin.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <set>
#include <vector>

#include <fmt/format.h>

#include "core/utils/diagnostics.hpp"
#include "core/utils/lines.hpp"
#include "core/utils/literal_matcher.hpp"
#include "core/utils/once.hpp"
#include "core/utils/text_utils.hpp"
#include "core/utils/unicode.hpp"
#include "plugins/infra_tools_common/infra_tools_common.hpp"
#include "plugins/plugin_common/tool_line_claim.hpp"

namespace brevora {

namespace {

constexpr std::string_view kTarget = "brevora::plugins::helm_plugin::methods";

// The literals of the lines that only helm prints (exact case).
constexpr std::string_view kLineLiterals[] = {"NAME: ", "Release \"", "release \"", "helm"};
constinit const Lazy<LiteralMatcher> g_line_literals{[] {
    return LiteralMatcher(kLineLiterals);
}};
constexpr std::string_view kClaimedCommands[] = {"install", "upgrade"};
// What helm says of a release after its quoted name.
constexpr std::string_view kReleaseNews[] = {"has been upgraded", "does not exist. Installing it now."};

// Line starts of the release's status fields, matched in exact case.
constexpr std::array<std::string_view, 9> kStatusPrefixes = {
    "NAME:",     "LAST DEPLOYED:", "NAMESPACE:",    "STATUS:", "REVISION:",
    "TEST SUITE:", "Last Started:", "Last Completed:", "Phase:",
};
// Line starts of the objects a release lists.
constexpr std::array<std::string_view, 4> kResourcePrefixes = {"deployment/", "service/", "configmap/", "secret/"};

std::size_t count_occurrences(std::string_view text, std::string_view part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string_view::npos; at = text.find(part, at + part.size())) {
        ++count;
    }
    return count;
}

// The one line of a run without status fields, errors or objects; nothing when none applies.
std::optional<std::string> fallback_line(std::string_view text) {
    if (contains_ignore_ascii_case(text, "rollback was a success")) return "ROLLBACK: success";
    if (contains_ignore_ascii_case(text, "update complete")) {
        return fmt::format("REPO_UPDATE: repos={}", count_occurrences(text, "Successfully got an update"));
    }
    if (contains_ignore_ascii_case(text, "saving ") && contains_ignore_ascii_case(text, "charts")) {
        return fmt::format("DEPS: downloads={}", count_occurrences(text, "Downloading "));
    }
    if (contains_ignore_ascii_case(text, "uninstalled")) return first_line_holding(text, "uninstalled");
    return first_line_holding(text, "Version:");
}

// The release's report: "NAME: x", then "LAST DEPLOYED: " on the next line and "STATUS: " on
// one of the two after that (helm puts "NAMESPACE: " between them).
bool opens_release_report(const ToolLine& line) {
    if (!line.text.starts_with("NAME: ")) return false;
    std::size_t index = 0;
    for (const std::string_view next : lines(line.following)) {
        const std::string_view field = trim_start(next);
        if (index == 0 && !field.starts_with("LAST DEPLOYED: ")) return false;
        if (index > 0 && field.starts_with("STATUS: ")) return true;
        if (++index == 3) break;
    }
    return false;
}

// 'Release "shop" has been upgraded. Happy Helming!', 'Release "shop" does not exist. Installing
// it now.' or 'release "shop" uninstalled': a quoted name without blanks, then helm's words.
bool is_release_news(std::string_view line) {
    if (!line.starts_with("Release \"") && !line.starts_with("release \"")) return false;
    const std::string_view rest = line.substr(9);
    const std::size_t close = rest.find('"');
    if (close == 0 || close == std::string_view::npos || rest.substr(0, close).find_first_of(" \t") != std::string_view::npos ||
        rest.substr(close + 1, 1) != " ") {
        return false;
    }
    const std::string_view news = rest.substr(close + 2);
    if (line.starts_with('r')) return news.starts_with("uninstalled");
    return std::any_of(std::begin(kReleaseNews), std::end(kReleaseNews),
                       [&](std::string_view words) { return news.starts_with(words); });
}

// A line that only helm prints: a release report, a release's news, or a "helm install" or
// "helm upgrade" command line.
bool is_helm_line(const ToolLine& line) {
    return opens_release_report(line) || is_release_news(line.text) || runs_command(line, "helm", kClaimedCommands);
}

constexpr ToolLineOpenings kOpenings{kLineLiterals};

bool holds_helm_line(std::string_view text) {
    return holds_tool_line(text, *g_line_literals, kOpenings, is_helm_line);
}

}  // namespace

HelmPlugin::HelmPlugin()
    : KeywordToolPlugin(kHelmPluginName, kHelmPluginPriority, ClaimLiterals::any_of(kLineLiterals), holds_helm_line,
                        [](std::string_view text, DictionaryManager*) { return compact_helm(text); }) {}

std::type_index HelmPlugin::type_id() const { return typeid(HelmPlugin); }

std::string compact_helm(std::string_view text) {
    const DiagSpan span{kTarget, "compact_helm", DiagLevel::Trace};
    std::vector<std::string> out;
    const std::string_view first_line = push_first_non_empty_line(out, text);
    std::vector<std::string> status;
    std::set<std::string, std::less<>> resources;
    for (std::string_view line : lines(text)) {
        const std::string_view trimmed = trim(line);
        if (starts_with_any(trimmed, kStatusPrefixes)) {
            status.push_back(collapse_blank_runs(trimmed));
        } else if (starts_with_any(trimmed, kResourcePrefixes)) {
            const std::string_view name = *whitespace_words(trimmed).begin();
            if (!resources.contains(name)) resources.emplace(name);
        } else if (is_error_line(trimmed) && !is_kept_first_line(trimmed, first_line)) {
            status.emplace_back(trimmed);
        }
    }
    if (!status.empty()) out.push_back(fmt::format("{}", fmt::join(status, " | ")));
    if (!resources.empty()) out.push_back(fmt::format("RES: {}", fmt::join(resources, ",")));
    if (out.size() <= 1) {
        if (std::optional<std::string> line = fallback_line(text)) out.push_back(std::move(*line));
    }
    return join_lines_or_original(std::move(out), text);
}

}  // namespace brevora
