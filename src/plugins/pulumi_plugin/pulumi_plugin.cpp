#include "plugins/pulumi_plugin/pulumi_plugin.hpp"

#include <algorithm>
#include <bit>
#include <optional>
#include <set>
#include <vector>

#include <fmt/format.h>

#include "core/dictionary_manager/dictionary_manager.hpp"
#include "core/utils/diagnostics.hpp"
#include "core/utils/literal_matcher.hpp"
#include "core/utils/numbers.hpp"
#include "core/utils/lines.hpp"
#include "core/utils/once.hpp"
#include "core/utils/regex.hpp"
#include "core/utils/text_utils.hpp"
#include "core/utils/unicode.hpp"
#include "plugins/infra_tools_common/infra_tools_common.hpp"
#include "plugins/infra_tools_common/line_fates.hpp"
#include "plugins/plugin_common/tool_evidence.hpp"

namespace brevora {

namespace {

constexpr std::string_view kTarget = "brevora::plugins::pulumi_plugin::methods";

// The literals of the lines that only pulumi prints (exact case); each kind of its lines holds one.
constexpr std::string_view kLineLiterals[] = {"Previewing update (", "Updating (", "Destroying (", "Refreshing (",
                                             "pulumi", "Resources:", "Duration: "};
constinit const Lazy<LiteralMatcher> g_line_literals{[] { return LiteralMatcher(kLineLiterals); }};
constexpr std::string_view kClaimedCommands[] = {"up", "preview", "destroy", "refresh"};
// The line that opens an update's output: the verb and the stack in parentheses.
constexpr std::string_view kRunOpenings[] = {"Previewing update (", "Updating (", "Destroying (", "Refreshing ("};

// "+ aws:s3/bucket:Bucket my-bucket create": the sign, the type and the name; in the tree a
// terminal draws, the branches between sign and type ("+   │  ├─ aws:s3:BucketV2 assets created").
const LazyRegex g_operation_line{
    R"(^\s*([+\-~])\s+(?:(?:│|├─|└─)\s*)*([\w./-]+:[\w:./-]+)\s+([\w./-]+))"};

// Operation counts by letter.
struct OperationCounts {
    std::size_t added = 0;
    std::size_t modified = 0;
    std::size_t deleted = 0;

    static std::string_view letter(char sign) { return sign == '+' ? "A" : sign == '~' ? "M" : "D"; }
    void count(char sign) { ++(sign == '+' ? added : sign == '~' ? modified : deleted); }
    std::size_t total() const { return added + modified + deleted; }
};

// The words pulumi writes after a resource's name: the step a preview plans, or where an update's
// step stands.
constexpr std::string_view kStepWords[] = {
    "create",    "creating",   "created",  "update",   "updating",           "updated",
    "delete",    "deleting",   "deleted",  "replace",  "replacing",          "replaced",
    "read",      "reading",    "refresh",  "refreshing", "refreshed",        "import",
    "importing", "imported",   "discard",  "discarding", "discarded",        "create-replacement",
    "creating-replacement", "created-replacement", "delete-replaced", "deleting-replaced", "deleted-replaced"};
// What pulumi counts under "Resources:" after a number ("+ 3 to create", "2 unchanged").
constexpr std::string_view kCountWords[] = {"to create", "to update", "to delete", "to replace", "to import",
                                            "created",   "updated",   "deleted",   "replaced",   "imported",
                                            "unchanged", "change",    "changes"};

// A type token as pulumi writes it: package, module and type apart by ":" ("aws:s3/bucket:Bucket",
// "pulumi:pulumi:Stack", "kubernetes:apps/v1:Deployment"); a URL is none.
bool is_type_token(std::string_view type) {
    const std::size_t first = type.find(':');
    const std::size_t second = type.find(':', first + 1);
    if (first == 0 || first == std::string_view::npos || second == std::string_view::npos ||
        type.find(':', second + 1) != std::string_view::npos) {
        return false;
    }
    const std::string_view module = type.substr(first + 1, second - first - 1);
    return is_ascii_alpha(type.front()) && !module.empty() && !module.starts_with('/') &&
           second + 1 < type.size() && is_ascii_alpha(type[second + 1]);
}

// Whether `rest`, what follows a resource's name, opens with one of pulumi's step words.
bool opens_with_step(std::string_view rest) {
    const std::string_view said = trim_start(rest);
    if (said.size() == rest.size()) return false;
    const std::size_t end = std::min(said.find_first_of(" \t("), said.size());
    return is_one_of(said.substr(0, end), kStepWords);
}

// Whether the trimmed line, which the operation pattern matched with `caps`, is a resource
// operation as pulumi writes it: a sign, a type token, a name and the step.
bool is_operation(std::string_view trimmed, const Captures& caps) {
    const std::string_view name = *caps.get(3);
    const std::size_t name_end = static_cast<std::size_t>(name.data() - trimmed.data()) + name.size();
    return is_type_token(*caps.get(2)) && opens_with_step(trimmed.substr(name_end));
}

// "+ 3 to create", "~ 1 to update", "+-1 to replace", "5 changes. 2 unchanged", "2 unchanged":
// a count pulumi writes under "Resources:", trimmed.
bool is_resource_count(std::string_view line) {
    for (const std::string_view sign : {"+-", "-+", "+", "-", "~"}) {
        if (line.starts_with(sign)) {
            line = trim_start(line.substr(sign.size()));
            break;
        }
    }
    const std::size_t digits = count_digits(line);
    const std::string_view said = trim_start_spaces_tabs(line.substr(digits));
    if (digits == 0 || said.size() == line.size() - digits) return false;
    // "5 changes. 2 unchanged"
    if (const std::size_t stop = said.find(". "); stop != std::string_view::npos &&
                                                   (said.starts_with("change. ") || said.starts_with("changes. "))) {
        const std::string_view rest = said.substr(stop + 2);
        const std::size_t more = count_digits(rest);
        return more > 0 && rest.substr(more) == " unchanged";
    }
    return is_one_of(said, kCountWords);
}

// "  aws:ec2:Instance (web):", trimmed: the resource that the diagnostics after it are of.
bool is_diagnostics_heading(std::string_view trimmed) {
    const std::size_t open = trimmed.find(" (");
    return open != std::string_view::npos && trimmed.ends_with("):") && is_type_token(trimmed.substr(0, open));
}

// "Duration: 5s", "Duration: 1m12s": how long the run took.
bool is_duration(std::string_view line) {
    if (!line.starts_with("Duration: ")) return false;
    const std::string_view took = trim_end(line.substr(10));
    return !took.empty() && is_ascii_digit(took.front()) && std::all_of(took.begin(), took.end(), [](char c) {
        return is_ascii_digit(c) || c == '.' || c == 'h' || c == 'm' || c == 's';
    });
}

// The kinds of pulumi's lines a claim tells apart.
constexpr unsigned kCommand = 1u << 0;
constexpr unsigned kRunOpening = 1u << 1;
constexpr unsigned kStackOperation = 1u << 2;
constexpr unsigned kResources = 1u << 3;
constexpr unsigned kDuration = 1u << 4;

// "Updating (dev)", "Previewing update (dev):": the verb, the stack in parentheses, nothing after.
bool is_run_opening(std::string_view line) {
    if (!starts_with_any(line, kRunOpenings)) return false;
    std::string_view ended = trim_end(line);
    if (ended.ends_with(':')) ended.remove_suffix(1);
    return ended.ends_with(')') && ended.find(' ', ended.find('(')) == std::string_view::npos;
}

// "Resources:" with a count of the run below it ("    + 3 to create", "    2 unchanged").
bool opens_resource_counts(const EvidenceLine& line) {
    if (line.indented() || trim_end(line.text) != "Resources:") return false;
    const std::string_view next = next_non_blank_line(line.following, 1);
    const std::size_t digits = next.find_first_of("0123456789");
    return digits != std::string_view::npos && digits <= 2 &&
           (contains(next, " to ") || contains(next, " unchanged") || contains(next, " created") ||
            contains(next, " updated") || contains(next, " deleted") || contains(next, " changes"));
}

unsigned pulumi_kinds(const EvidenceLine& line, ShellTranscript& shell) {
    const std::string_view text = trim_end(line.text);
    if (!line.indented() && is_run_opening(text)) return kRunOpening;
    if (opens_resource_counts(line)) return kResources;
    if (!line.indented() && text.starts_with("Duration: ") && count_digits(text, 10) > 0 && text.ends_with('s')) {
        return kDuration;
    }
    Captures caps;
    if (contains(text, "pulumi:pulumi:Stack") && g_operation_line->captures_at(text, 0, caps)) return kStackOperation;
    return shell.runs(line, "pulumi", kClaimedCommands) ? kCommand : 0;
}

bool holds_pulumi_evidence(std::string_view text, LineTable* table) {
    return holds_tool_evidence(
        text, *g_line_literals, pulumi_kinds, [](unsigned kinds) { return std::popcount(kinds) >= 2; }, table);
}

// The one record of a run without operations, in the place of the line it comes from; nothing
// when none applies.
void place_fallback_record(std::string_view text, const std::vector<std::string_view>& written,
                           std::vector<LineFate>& fates) {
    const auto place_first_holding = [&](std::string_view part, bool collapsed) {
        for (std::size_t i = 0; i < written.size(); ++i) {
            if (contains(written[i], part)) {
                fates[i] = LineFate::record(collapsed ? collapse_blank_runs(written[i]) : std::string(written[i]));
                return;
            }
        }
    };
    // A line holds "unchanged" exactly when its trimmed form does.
    if (contains_ignore_ascii_case(text, "unchanged")) return place_first_holding("unchanged", true);
    if (contains_ignore_ascii_case(text, "current stack outputs")) {
        // The count stands in the place of the heading; the outputs it counts, the indented
        // lines below it, go.
        const auto heading = std::find_if(written.begin(), written.end(), [](std::string_view line) {
            return contains_ignore_ascii_case(line, "current stack outputs");
        });
        if (heading == written.end()) return;
        std::size_t outputs = 0;
        for (auto line = heading + 1; line != written.end() && trim_start(*line).size() < line->size(); ++line) {
            if (trim(*line).empty()) break;
            if (!contains(trim_start(*line), " : ")) continue;
            ++outputs;
            fates[static_cast<std::size_t>(line - written.begin())] = LineFate::dropped();
        }
        fates[static_cast<std::size_t>(heading - written.begin())] = LineFate::record(fmt::format("OUTPUTS: {}", outputs));
        return;
    }
    if (contains_ignore_ascii_case(text, "successfully installed plugin")) {
        return place_first_holding("Successfully installed", true);
    }
    for (std::size_t i = 0; i < written.size(); ++i) {
        if (written[i].starts_with('v')) {
            fates[i] = LineFate::record(std::string(written[i]));
            return;
        }
    }
}

}  // namespace

PulumiPlugin::PulumiPlugin()
    : KeywordToolPlugin(kPulumiPluginName, kPulumiPluginPriority, ClaimLiterals::any_of(kLineLiterals),
                        holds_pulumi_evidence, compact_pulumi) {}

std::type_index PulumiPlugin::type_id() const { return typeid(PulumiPlugin); }

std::string compact_pulumi(std::string_view text, DictionaryManager* manager, std::span<const std::uint32_t> feeds) {
    const DiagSpan span{kTarget, "compact_pulumi", DiagLevel::Trace};
    const std::vector<std::string_view> written = split_lines(text, feeds);
    std::vector<LineFate> fates(written.size());
    std::vector<std::string> records;
    // The records written so far: an update writes a resource's step more than once ("creating",
    // "created"), and the resource counts once.
    std::set<std::string, std::less<>> recorded;
    OperationCounts counts;
    // Under "Resources:": the counts below it, which go where operations stand for them.
    bool in_counts = false;
    std::vector<std::size_t> count_lines;
    Captures caps;
    for (std::size_t i = 0; i < written.size(); ++i) {
        const std::string_view trimmed = trim(written[i]);
        if (trimmed.empty()) continue;
        const bool indented = trim_start(written[i]).size() != written[i].size();
        in_counts = in_counts && indented && is_resource_count(trimmed);
        // A trimmed operation line starts with its sign.
        const bool signed_line = trimmed[0] == '+' || trimmed[0] == '-' || trimmed[0] == '~';
        LineFate& fate = fates[i];
        if (in_counts) {
            count_lines.push_back(i);
        } else if (signed_line && g_operation_line->captures_at(trimmed, 0, caps) && is_operation(trimmed, caps)) {
            const char sign = (*caps.get(1))[0];
            const std::string resource = fmt::format("{} {}", *caps.get(2), *caps.get(3));
            std::string record = fmt::format("{} {}", OperationCounts::letter(sign), compact_path_if_managed(manager, resource));
            if (!recorded.contains(record)) {
                counts.count(sign);
                recorded.insert(record);
                records.push_back(std::move(record));
            }
            // A failed step ("updating failed ... error: ...") would read as a plain record: its
            // line is kept too, in its place.
            fate = is_error_line(trimmed) ? LineFate::record(std::string(trimmed)) : LineFate::dropped();
        } else if (!indented && trimmed.starts_with("Resources:")) {
            in_counts = true;
            fate = LineFate::record(collapse_blank_runs(trimmed));
        } else if ((!indented && trimmed == "Diagnostics:" &&
                    is_diagnostics_heading(next_non_blank_line(text_after_line(text, written, i), 1))) ||
                   (indented && is_diagnostics_heading(trimmed)) || (!indented && is_run_opening(trimmed)) ||
                   trimmed.starts_with("View in Browser") || trimmed.starts_with("View Live: ") ||
                   (!indented && is_duration(trimmed)) ||
                   (trimmed.starts_with("Type") && trimmed.ends_with("Plan") && contains(trimmed, "Name"))) {
            fate = LineFate::dropped();
        }
    }
    std::vector<std::string> tail;
    if (counts.total() != 0) {
        for (const std::size_t i : count_lines) fates[i] = LineFate::dropped();
        tail.push_back(fmt::format("OPS: +{} ~{} -{}", counts.added, counts.modified, counts.deleted));
        for (std::string& record : records) tail.push_back(std::move(record));
    } else if (std::none_of(fates.begin(), fates.end(), [](const LineFate& fate) { return fate.record_text.has_value(); })) {
        place_fallback_record(text, written, fates);
    }
    return written_with_fates(text, written, std::move(fates), {}, std::move(tail));
}

}  // namespace brevora
