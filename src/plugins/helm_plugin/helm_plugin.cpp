#include "plugins/helm_plugin/helm_plugin.hpp"

#include <algorithm>
#include <array>
#include <bit>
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
#include "plugins/infra_tools_common/line_fates.hpp"
#include "plugins/plugin_common/tool_evidence.hpp"

namespace brevora {

namespace {

constexpr std::string_view kTarget = "brevora::plugins::helm_plugin::methods";

// The literals of the lines that only helm prints (exact case); each kind of its lines holds one.
// ("LLATION FAILED" of "INSTALLATION FAILED": "IN" opens too many lines of other output.)
constexpr std::string_view kLineLiterals[] = {"NAME: ", "Release \"", "release \"", "helm", "UPGRADE FAILED",
                                             "LLATION FAILED"};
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

// The one record of a run without status fields, errors or objects, and the lines it tells of:
// it stands in the place of the first of them, the others go. Nothing when none applies.
void place_fallback_record(std::string_view text, const std::vector<std::string_view>& written,
                           std::vector<LineFate>& fates) {
    const auto place = [&](std::string record, auto is_told) {
        bool placed = false;
        for (std::size_t i = 0; i < written.size(); ++i) {
            if (!is_told(written[i])) continue;
            fates[i] = placed ? LineFate::dropped() : LineFate::record(record);
            placed = true;
        }
    };
    if (contains_ignore_ascii_case(text, "rollback was a success")) {
        return place("ROLLBACK: success",
                     [](std::string_view line) { return contains_ignore_ascii_case(line, "rollback was a success"); });
    }
    if (contains_ignore_ascii_case(text, "update complete")) {
        return place(fmt::format("REPO_UPDATE: repos={}", count_occurrences(text, "Successfully got an update")),
                     [](std::string_view line) {
                         return contains_ignore_ascii_case(line, "update complete") ||
                                contains(line, "Successfully got an update") ||
                                contains(line, "Hang tight while we grab the latest from your chart repositories");
                     });
    }
    if (contains_ignore_ascii_case(text, "saving ") && contains_ignore_ascii_case(text, "charts")) {
        return place(fmt::format("DEPS: downloads={}", count_occurrences(text, "Downloading ")),
                     [](std::string_view line) {
                         const std::string_view trimmed = trim(line);
                         return (trimmed.starts_with("Saving ") && trimmed.ends_with(" charts")) ||
                                trimmed.starts_with("Downloading ") || trimmed == "Deleting outdated charts";
                     });
    }
    const std::string_view part = contains_ignore_ascii_case(text, "uninstalled") ? "uninstalled" : "Version:";
    for (std::size_t i = 0; i < written.size(); ++i) {
        if (contains(written[i], part)) {
            fates[i] = LineFate::record(collapse_blank_runs(written[i]));
            return;
        }
    }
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

// The kinds of helm's lines a claim tells apart. The release's report is its framing, several
// fields of it: enough alone.
constexpr unsigned kCommand = 1u << 0;
constexpr unsigned kReport = 1u << 1;
constexpr unsigned kReportFields = 1u << 2;
constexpr unsigned kNews = 1u << 3;
constexpr unsigned kFailure = 1u << 4;

unsigned helm_kinds(const EvidenceLine& line, ShellTranscript& shell) {
    if (opens_release_report(ToolLine{line.text, line.following})) return kReport | kReportFields;
    if (is_release_news(trim_end(line.text))) return kNews;
    if (!line.indented() && (line.text.starts_with("Error: UPGRADE FAILED: ") ||
                             line.text.starts_with("Error: INSTALLATION FAILED: "))) {
        return kFailure;
    }
    return shell.runs(line, "helm", kClaimedCommands) ? kCommand : 0;
}

bool holds_helm_evidence(std::string_view text, LineTable* table) {
    return holds_tool_evidence(
        text, *g_line_literals, helm_kinds, [](unsigned kinds) { return std::popcount(kinds) >= 2; }, table);
}

// The lines of a slice as helm's compactor reads them: which are helm's own command, news and
// failure lines, and where a release report opens.
class HelmLines {
public:
    HelmLines(std::string_view text, const std::vector<std::string_view>& written)
        : text_(text), written_(written), shell_(text) {}

    // Whether line `i` is one that helm prints before a report that opens a slice: its command,
    // its news of a release, its failure.
    bool is_helm_lead(std::size_t i) {
        return is_release_news(trim(written_[i])) || is_helm_failure(i) || runs_helm(i);
    }

    // "Error: UPGRADE FAILED: ..." or "Error: INSTALLATION FAILED: ...", or an "Error: " line
    // right after a helm command line: what helm says of its own failure.
    bool is_helm_failure(std::size_t i) {
        const std::string_view line = written_[i];
        if (!line.starts_with("Error: ")) return false;
        if (line.starts_with("Error: UPGRADE FAILED: ") || line.starts_with("Error: INSTALLATION FAILED: ")) return true;
        std::size_t before = i;
        while (before > 0 && trim(written_[before - 1]).empty()) --before;
        return before > 0 && runs_helm(before - 1);
    }

    // Whether line `i` is a command line ("$ du -sh /srv"): what follows it is that command's.
    bool is_command(std::size_t i) {
        const std::optional<std::string_view> command = shell_.command(evidence_line(i));
        return command && !command->empty() && command->size() != written_[i].size();
    }

    // Whether line `i` opens a release report.
    bool opens_report(std::size_t i) const {
        return written_[i].starts_with("NAME: ") && opens_release_report(ToolLine{written_[i], following(i)});
    }

    // Whether the next line after line `i` that is not blank opens a release report: the report
    // that tells of the release whose news line `i` is.
    bool report_follows(std::size_t i) const {
        std::size_t next = i + 1;
        while (next < written_.size() && trim(written_[next]).empty()) ++next;
        return next < written_.size() && opens_report(next);
    }

private:
    // Whether line `i` is a command line that runs helm. (The claim's ShellTranscript::runs, read
    // through its parts, which keeps that one inlined into the claim.)
    bool runs_helm(std::size_t i) {
        const std::optional<std::string_view> command = shell_.command(evidence_line(i));
        return command && runs_command(ToolLine{*command, {}}, "helm");
    }

    std::string_view following(std::size_t i) const { return text_after_line(text_, written_, i); }
    EvidenceLine evidence_line(std::size_t i) const { return {written_[i], trim_start(written_[i]), following(i)}; }

    std::string_view text_;
    const std::vector<std::string_view>& written_;
    ShellTranscript shell_;
};

// The sections of a release report that run to a blank line or a command line: its notes and
// its object tables.
bool opens_report_section(std::string_view trimmed) { return trimmed == "NOTES:" || trimmed == "RESOURCES:"; }

// An object's name as a table row opens with it, its kind and a slash before it at most
// ("shop-web-7d4b9c8f6d-x2k9p", "deployment.apps/web"): lower-case letters, digits, "-", "." and
// "/", a letter or digit first.
bool is_object_name(std::string_view word) noexcept {
    if (word.empty() || !is_ascii_alphanumeric(word.front())) return false;
    return std::all_of(word.begin(), word.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || is_ascii_digit(c) || c == '-' || c == '.' || c == '/';
    });
}

// The part of a table line after its first column, which two blanks or more end; empty when the
// line has no such column.
std::string_view after_first_column(std::string_view line) noexcept {
    const std::size_t gap = line.find("  ");
    if (gap == std::string_view::npos || gap == 0) return {};
    return trim(line.substr(gap));
}

// A line of the object tables helm prints under "RESOURCES:", as it writes them: a kind's heading
// ("==> v1/ConfigMap", "==> v1/Pod(related)"), a column header ("NAME   READY   AGE") or a row
// that opens with an object's name, its columns after two blanks or more.
bool is_object_table_line(std::string_view line) noexcept {
    if (line.starts_with("==> ")) {
        const std::string_view kind = line.substr(4);
        return contains(kind, '/') && std::none_of(kind.begin(), kind.end(), is_ascii_white_space);
    }
    const std::string_view columns = after_first_column(line);
    if (columns.empty()) return false;
    const std::string_view first = line.substr(0, line.find("  "));
    if (first == "NAME") {
        return std::all_of(columns.begin(), columns.end(),
                           [](char c) { return is_ascii_upper(c) || c == ' ' || c == '-' || c == '(' || c == ')'; });
    }
    return is_object_name(first);
}

}  // namespace

HelmPlugin::HelmPlugin()
    : KeywordToolPlugin(kHelmPluginName, kHelmPluginPriority, ClaimLiterals::any_of(kLineLiterals), holds_helm_evidence,
                        [](std::string_view text, DictionaryManager*, std::span<const std::uint32_t> feeds) { return compact_helm(text, feeds); }) {}

std::type_index HelmPlugin::type_id() const { return typeid(HelmPlugin); }

std::string compact_helm(std::string_view text, std::span<const std::uint32_t> feeds) {
    const DiagSpan span{kTarget, "compact_helm", DiagLevel::Trace};
    const std::vector<std::string_view> written = split_lines(text, feeds);
    std::vector<LineFate> fates(written.size());
    std::vector<std::string> status;
    std::set<std::string, std::less<>> resources;
    HelmLines helm(text, written);
    const std::size_t first = static_cast<std::size_t>(
        std::find_if(written.begin(), written.end(), [](std::string_view line) { return !trim(line).empty(); }) -
        written.begin());
    // Where the walk is: outside the report, among its fields, or in one of its sections that go
    // (its notes or its object tables), which only a report that opens the slice has.
    enum class Place { Outside, Fields, Notes, Tables } place = Place::Outside;
    bool opens_slice = true;  // only helm's own lines so far: a report now opens the slice
    bool sections_go = false;
    for (std::size_t i = 0; i < written.size(); ++i) {
        const std::string_view trimmed = trim(written[i]);
        const bool in_section = place == Place::Notes || place == Place::Tables;
        if (trimmed.empty()) {
            if (in_section) place = Place::Outside;
            continue;
        }
        LineFate& fate = fates[i];
        if (place == Place::Fields && !starts_with_any(trim_start(written[i]), kStatusPrefixes) &&
            !helm.is_helm_failure(i)) {
            place = Place::Outside;
        } else if (in_section && helm.is_command(i)) {
            place = Place::Outside;
        } else if (place == Place::Tables && !starts_with_any(trimmed, kResourcePrefixes) &&
                   !is_object_table_line(written[i])) {
            place = Place::Outside;  // a line of another form ends the tables: it is the host's
        }
        if (place == Place::Outside && helm.opens_report(i)) {
            place = Place::Fields;
            sections_go = opens_slice;
        }
        if (place == Place::Fields && !helm.is_helm_failure(i)) {
            status.push_back(collapse_blank_runs(trimmed));
        } else if (place == Place::Notes || place == Place::Tables) {
            if (starts_with_any(trimmed, kResourcePrefixes)) {
                const std::string_view name = *whitespace_words(trimmed).begin();
                if (!resources.contains(name)) resources.emplace(name);
            } else if (is_error_line(trimmed)) {
                continue;  // a line of the notes or tables that names a failure is no helm failure: it stays
            }
        } else if (sections_go && opens_report_section(trimmed)) {
            place = trimmed == "NOTES:" ? Place::Notes : Place::Tables;
        } else if (i != first && helm.is_helm_failure(i) && is_error_line(trimmed)) {
            status.emplace_back(trimmed);
        } else if (!is_release_news(trimmed) || !helm.report_follows(i)) {
            // News that no report follows stays: no status line tells of its release.
            opens_slice = opens_slice && helm.is_helm_lead(i);
            sections_go = false;
            continue;
        }
        fate = LineFate::dropped();
    }
    std::vector<std::string> tail;
    if (!status.empty()) tail.push_back(fmt::format("{}", fmt::join(status, " | ")));
    if (!resources.empty()) tail.push_back(fmt::format("RES: {}", fmt::join(resources, ",")));
    if (tail.empty()) place_fallback_record(text, written, fates);
    return written_with_fates(text, written, std::move(fates), {}, std::move(tail));
}

}  // namespace brevora
