#include "plugins/ansible_plugin/ansible_plugin.hpp"

#include <algorithm>
#include <bit>
#include <cstring>
#include <map>
#include <optional>

#include <fmt/format.h>

#include "core/utils/byte_run.hpp"
#include "core/utils/diagnostics.hpp"
#include "core/utils/lines.hpp"
#include "core/utils/literal_matcher.hpp"
#include "core/utils/numbers.hpp"
#include "core/utils/once.hpp"
#include "core/utils/regex.hpp"
#include "core/utils/text_index.hpp"
#include "core/utils/text_utils.hpp"
#include "core/utils/unicode.hpp"
#include "plugins/infra_tools_common/infra_tools_common.hpp"
#include "plugins/infra_tools_common/line_fates.hpp"
#include "plugins/plugin_common/tool_evidence.hpp"

namespace brevora {

namespace {

constexpr std::string_view kTarget = "brevora::plugins::ansible_plugin::methods";

// Parts of the lines that only ansible-playbook prints (exact case): each kind of its lines holds
// one ("R! " of "ERROR! "), and each opens with two bytes that other output seldom holds side by
// side, which keeps the search fast. A host's result is read after a task's banner.
constexpr std::string_view kLineLiterals[] = {"PLAY", "TASK [", "HANDLER [", "ansible-playbook", "R! "};
constinit const Lazy<LiteralMatcher> g_line_literals{[] {
    return LiteralMatcher(kLineLiterals);
}};

const LazyRegex g_task_header{R"(^TASK \[(.+?)\])"};
const LazyRegex g_handler_header{R"(^RUNNING HANDLER \[(.+?)\])"};
// "changed: [web1] => (item=nginx)": status, host and the tail after "=>".
const LazyRegex g_host_result{R"(^(ok|changed|failed|unreachable|skipping): \[([^\]]+)\](?:\s*=>\s*(.+))?)"};
// "web1   : ok=2    changed=1": host and counters.
const LazyRegex g_recap_line{R"(^(\S+)\s+:\s+(.+)$)"};
const LazyRegex g_host_with_item{R"(^([^\[]+)\[([^\]]+)\]$)"};
const LazyRegex g_message_field{R"re("msg"\s*:\s*"([^"]+)")re"};
const LazyRegex g_loop_item{R"(^\(item=([^)]+)\))"};
const LazyRegex g_syntax_position{R"('([^']+)': line (\d+), column (\d+))"};

// Labels by status word, statuses in byte order.
using StatusGroups = std::map<std::string, std::vector<std::string>, std::less<>>;

// One task or handler: its name, its hosts by status word and its details, in arrival order.
struct AnsibleTask {
    std::string name;
    StatusGroups hosts;
    std::vector<std::string> details;
};

// What a playbook walk collects.
struct AnsibleRun {
    std::vector<AnsibleTask> tasks;  // distinct names, in order of first appearance
    TextIndex task_places;  // numbers the names as tasks holds them
    // The task whose results follow: none before the first task's banner, and none after a play's
    // or the recap's banner, where a result line is no result of a task.
    std::optional<std::size_t> current;
    std::vector<std::string> recap;
    bool recap_mode = false;  // the line before was the recap's banner or one of its rows

    void start_task(std::string name) {
        const auto [place, added] =
            task_places.insert(name, [this](std::size_t n) -> std::string_view { return tasks[n].name; });
        if (added) tasks.push_back({std::move(name), {}, {}});
        current = place;
    }
};

// A detail worth keeping from a result tail: its "msg" field, the whole tail of a failed or
// unreachable result, or a tail naming an error; nothing otherwise.
std::optional<std::string> compact_ansible_detail(std::string_view tail, std::string_view status) {
    const std::string_view t = trim(tail);
    if (t.empty()) return std::nullopt;
    Captures caps;
    if (g_message_field->captures_at(t, 0, caps)) return "msg=" + collapse_blank_runs(*caps.get(1));
    if (status == "failed" || status == "unreachable") return collapse_blank_runs(t);
    for (std::string_view word : {"error", "exception", "stderr", "traceback"}) {
        if (contains_ignore_ascii_case(t, word)) return collapse_blank_runs(t);
    }
    return std::nullopt;
}

// A loop's item that stands between a result's host and its "=>" ("failed: [web1] (item=broken)
// => {...}", as ansible reports a failed item), and the tail after the arrow.
struct ItemBeforeArrow {
    std::string_view item;
    std::string_view tail;
};

std::optional<ItemBeforeArrow> item_before_arrow(std::string_view after_host) {
    constexpr std::string_view kItem = " (item=";
    if (!after_host.starts_with(kItem)) return std::nullopt;
    const std::size_t close = after_host.find(')');
    if (close == std::string_view::npos) return std::nullopt;
    const std::string_view rest = trim_start(after_host.substr(close + 1));
    if (!rest.starts_with("=>")) return std::nullopt;
    return ItemBeforeArrow{after_host.substr(kItem.size(), close - kItem.size()), rest.substr(2)};
}

// Records the result of the trimmed result line `line` whose captures are `caps`: its host, with
// the loop's item after the arrow or before it, and the detail of the tail that is no item.
void record_host_result(AnsibleRun& run, const Captures& caps, std::string_view line) {
    const std::string_view status = *caps.get(1);
    const std::string_view host = *caps.get(2);
    AnsibleTask& task = run.tasks[*run.current];
    std::optional<std::string> item;
    std::optional<std::string_view> detail_tail;
    if (const std::optional<std::string_view> tail = caps.get(3)) {
        item = compact_ansible_loop_item(*tail);
        if (!item) detail_tail = tail;
    } else if (const std::optional<ItemBeforeArrow> before = item_before_arrow(
                   line.substr(static_cast<std::size_t>(host.data() - line.data()) + host.size() + 1))) {
        if (std::string named = collapse_blank_runs(before->item); !named.empty()) item = std::move(named);
        detail_tail = before->tail;
    }
    task.hosts[std::string(status)].push_back(item ? fmt::format("{}[{}]", host, *item) : std::string(host));
    if (detail_tail) {
        if (std::optional<std::string> detail = compact_ansible_detail(*detail_tail, status)) {
            task.details.push_back(std::move(*detail));
        }
    }
}

// A banner of a playbook run: its title, a blank and at least three "*" up to the line's end. The
// title is "PLAY RECAP", or "PLAY [" or "TASK [" with a name and "]" ("TASK [install] ****").
bool is_banner(std::string_view line) {
    if (line.empty() || (line.front() != 'P' && line.front() != 'T')) return false;
    const std::string_view ended = trim_end(line);
    const std::size_t stars = trailing_run(ended, '*');
    if (stars < 3 || stars == ended.size() || ended[ended.size() - stars - 1] != ' ') return false;
    const std::string_view title = ended.substr(0, ended.size() - stars - 1);
    if (title.size() < 7) return false;
    // Compared as bytes of a known length, which the compiler does in place.
    if (title.size() == 10 && std::memcmp(title.data(), "PLAY RECAP", 10) == 0) return true;
    return title.back() == ']' && std::memcmp(title.data(), title.front() == 'P' ? "PLAY [" : "TASK [", 6) == 0;
}

// A host in a result's brackets: a name without blanks, or a task's host and the host it was
// delegated to ("web1 -> localhost").
bool is_result_host(std::string_view host) {
    const std::size_t arrow = host.find(" -> ");
    const std::string_view name = host.substr(0, arrow);
    const auto plain = [](std::string_view part) {
        return !part.empty() && std::none_of(part.begin(), part.end(), [](char c) { return is_ascii_white_space(c); });
    };
    return plain(name) && (arrow == std::string_view::npos || plain(host.substr(arrow + 4)));
}

// "ok: [web1]", "changed: [web1] => (item=nginx)", "failed: [web1] (item=broken) => {...}",
// "fatal: [web2]: FAILED! => {...}": a status, a host in brackets, and nothing, an item or an
// arrow after it, trimmed. A failure names its host as "failed: [host]" with "=>" after it (behind
// the loop's item) or ":", never alone.
bool is_host_result_line(std::string_view line) {
    const std::size_t open = line.find(": [");
    if (open == std::string_view::npos) return false;
    constexpr std::string_view kStatuses[] = {"ok", "changed", "skipping", "failed", "fatal", "unreachable"};
    const std::string_view status = line.substr(0, open);
    if (!is_one_of(status, kStatuses)) return false;
    const std::size_t close = line.find(']', open + 3);
    if (close == std::string_view::npos || !is_result_host(line.substr(open + 3, close - open - 3))) return false;
    std::string_view after = trim_end(line.substr(close + 1));
    if (status == "fatal") return after.starts_with(": FAILED! =>") || after.starts_with(": UNREACHABLE! =>");
    if (after.starts_with(" (item=")) {
        const std::size_t item_end = after.find(')');
        if (item_end == std::string_view::npos) return false;
        after = after.substr(item_end + 1);
        if (after.empty()) return status != "failed" && status != "unreachable";
    }
    if (after.empty()) return status != "failed" && status != "unreachable";
    return after.starts_with(" => ") || after == " =>" || ((status == "failed" || status == "unreachable") && after.starts_with(": "));
}

// "web1   : ok=2    changed=1    unreachable=0    failed=0": a host's counters in the recap,
// trimmed.
bool is_recap_row(std::string_view line) {
    const std::size_t host_end = line.find_first_of(" \t");
    if (host_end == 0 || host_end == std::string_view::npos) return false;
    std::string_view rest = trim_start_spaces_tabs(line.substr(host_end));
    if (!rest.starts_with(": ")) return false;
    rest = trim_start_spaces_tabs(rest.substr(1));
    if (!rest.starts_with("ok=")) return false;
    for (const std::string_view counter : whitespace_words(rest)) {
        const std::size_t equals = counter.find('=');
        if (equals == 0 || equals == std::string_view::npos || !is_ascii_number(counter.substr(equals + 1))) return false;
        if (!std::all_of(counter.begin(), counter.begin() + static_cast<std::ptrdiff_t>(equals), is_ascii_word_byte)) {
            return false;
        }
    }
    return true;
}

// Reads one line of the run; whether the line is ansible's own: a banner, a host result after a
// task's banner, a recap row right under the recap's banner (or another row). Every other line
// stays as written.
bool walk_line(AnsibleRun& run, std::string_view trimmed) {
    Captures caps;
    const bool in_recap = std::exchange(run.recap_mode, false);
    if (trimmed.starts_with("PLAY RECAP") && is_banner(trimmed)) {
        run.recap_mode = true;
        run.current.reset();
    } else if (trimmed.starts_with("TASK [") && is_banner(trimmed) && g_task_header->captures_at(trimmed, 0, caps)) {
        run.start_task(std::string(*caps.get(1)));
    } else if (trimmed.starts_with("RUNNING HANDLER [") && trimmed.ends_with("***") &&
               g_handler_header->captures_at(trimmed, 0, caps)) {
        run.start_task(fmt::format("HANDLER {}", *caps.get(1)));
    } else if (trimmed.starts_with("PLAY [") && is_banner(trimmed)) {
        run.current.reset();
    } else if (in_recap && is_recap_row(trimmed) && g_recap_line->captures_at(trimmed, 0, caps)) {
        run.recap_mode = true;
        run.recap.push_back(fmt::format("{} {}", *caps.get(1), collapse_blank_runs(*caps.get(2))));
    } else if (run.current && is_host_result_line(trimmed) && g_host_result->captures_at(trimmed, 0, caps)) {
        record_host_result(run, caps, trimmed);
    } else {
        return false;
    }
    return true;
}

// "TASK [name] changed:web1 ok:web2,web3 detail:msg=...; ..."
std::string task_line(const AnsibleTask& task) {
    std::string line = fmt::format("TASK [{}]", task.name);
    for (const auto& [status, labels] : task.hosts) {
        fmt::format_to(std::back_inserter(line), " {}:{}", status, compact_ansible_hosts(labels));
    }
    if (!task.details.empty()) fmt::format_to(std::back_inserter(line), " detail:{}", fmt::join(task.details, "; "));
    return line;
}

// The lines a run's results and recap become: one per task or handler with results (a header
// without results gives none), then "RECAP: " with the recap's rows.
std::vector<std::string> run_records(const AnsibleRun& run) {
    std::vector<std::string> records;
    for (const AnsibleTask& task : run.tasks) {
        if (!task.hosts.empty()) records.push_back(task_line(task));
    }
    if (!run.recap.empty()) records.push_back(fmt::format("RECAP: {}", fmt::join(run.recap, " | ")));
    return records;
}

// "ERROR! YAML syntax: <message> @file:line:column": the message is the first line after the
// first "ERROR!" line that is neither another "ERROR!" line nor one opening with "The ".
std::string compact_ansible_syntax_error(std::string_view text, std::span<const std::uint32_t> feeds) {
    std::string message = "unknown syntax problem";
    bool header_seen = false;
    for (std::string_view line : LineRange(text, LineModel::Lines, feeds)) {
        const std::string_view trimmed = trim(line);
        if (trimmed.starts_with("ERROR!")) {
            header_seen = true;
        } else if (header_seen && !trimmed.empty() && !trimmed.starts_with("The ")) {
            message = collapse_blank_runs(trimmed);
            break;
        }
    }
    std::string summary = fmt::format("ERROR! YAML syntax: {}", message);
    Captures caps;
    if (g_syntax_position->captures_at(text, 0, caps)) {
        fmt::format_to(std::back_inserter(summary), " @{}:{}:{}", *caps.get(1), *caps.get(2), *caps.get(3));
    }
    return summary;
}

// The kinds of ansible-playbook's lines a claim tells apart. A task's banner counts only with a
// host's result after it, and the recap's with a host's counters: a banner alone is quoted as
// often as it is printed.
constexpr unsigned kCommand = 1u << 0;
constexpr unsigned kPlay = 1u << 1;
constexpr unsigned kTask = 1u << 2;
constexpr unsigned kResult = 1u << 3;
constexpr unsigned kRecap = 1u << 4;
constexpr unsigned kCounters = 1u << 5;
constexpr unsigned kError = 1u << 6;

unsigned ansible_kinds(const EvidenceLine& line, ShellTranscript& shell) {
    const std::string_view text = trim_end(line.text);
    if (is_host_result_line(text)) return kResult;
    if (is_banner(text)) {
        const std::string_view next = next_non_blank_line(line.following, 2);
        if (text.starts_with("PLAY RECAP")) return g_recap_line->is_match(next) ? kRecap | kCounters : kRecap;
        if (text.starts_with("PLAY [")) return kPlay;
        return is_host_result_line(next) ? kTask | kResult : 0;
    }
    if (text.starts_with("RUNNING HANDLER [") && text.ends_with("***")) {
        return is_host_result_line(next_non_blank_line(line.following, 2)) ? kTask | kResult : 0;
    }
    if (!line.indented() && text.starts_with("ERROR! ")) return kError;
    return shell.runs(line, "ansible-playbook") ? kCommand : 0;
}

bool holds_ansible_evidence(std::string_view text, LineTable* table) {
    return holds_tool_evidence(
        text, *g_line_literals, ansible_kinds, [](unsigned kinds) { return std::popcount(kinds) >= 2; }, table);
}

}  // namespace

AnsiblePlugin::AnsiblePlugin()
    : KeywordToolPlugin(kAnsiblePluginName, kAnsiblePluginPriority, ClaimLiterals::any_of(kLineLiterals),
                        holds_ansible_evidence, [](std::string_view text, DictionaryManager*, std::span<const std::uint32_t> feeds) { return compact_ansible(text, feeds); }) {}

std::type_index AnsiblePlugin::type_id() const { return typeid(AnsiblePlugin); }

std::string compact_ansible(std::string_view text, std::span<const std::uint32_t> feeds) {
    const DiagSpan span{kTarget, "compact_ansible", DiagLevel::Trace};
    const std::vector<std::string_view> written = split_lines(text, feeds);
    std::vector<LineFate> fates(written.size());
    if (contains(text, "ERROR! Syntax Error")) {
        // The failure's report runs from its first "ERROR!" line to the "^ here" under the
        // offending line; without that mark only the "ERROR!" line gives way to the summary.
        // Before the report ansible's own lines go into the records of their tasks and recap.
        AnsibleRun before;
        std::size_t i = 0;
        for (; i < written.size() && !trim(written[i]).starts_with("ERROR!"); ++i) {
            if (walk_line(before, trim(written[i]))) fates[i] = LineFate::dropped();
        }
        if (i == written.size()) return written_with_fates(text, written, std::move(fates), {}, run_records(before));
        fates[i] = LineFate::record(compact_ansible_syntax_error(text, feeds));
        const auto mark = std::find_if(written.begin() + static_cast<std::ptrdiff_t>(i), written.end(),
                                       [](std::string_view line) { return trim(line).ends_with("^ here"); });
        if (mark != written.end()) {
            std::fill(fates.begin() + static_cast<std::ptrdiff_t>(i) + 1, fates.begin() + (mark - written.begin()) + 1,
                      LineFate::dropped());
        }
        return written_with_fates(text, written, std::move(fates), {}, run_records(before));
    }
    AnsibleRun run;
    // An "ERROR!" line opens ansible's report of why the run stopped, which runs to the end: its
    // lines stay as written, its blank lines go.
    bool in_error_report = false;
    for (std::size_t i = 0; i < written.size(); ++i) {
        const std::string_view trimmed = trim(written[i]);
        in_error_report = in_error_report || trimmed.starts_with("ERROR!");
        if (walk_line(run, trimmed)) {
            fates[i] = LineFate::dropped();
        } else if (in_error_report && !trimmed.empty()) {
            fates[i] = LineFate::record(std::string(written[i]));
        }
    }
    return written_with_fates(text, written, std::move(fates), {}, run_records(run));
}

std::string compact_ansible_hosts(const std::vector<std::string>& labels) {
    std::vector<std::string> parts;
    std::map<std::string_view, std::vector<std::string_view>> grouped;
    Captures caps;
    for (const std::string& label : labels) {
        if (g_host_with_item->captures_at(label, 0, caps)) {
            grouped[*caps.get(1)].push_back(*caps.get(2));
        } else {
            parts.push_back(label);
        }
    }
    for (const auto& [base, items] : grouped) parts.push_back(fmt::format("{}[{}]", base, fmt::join(items, ",")));
    return fmt::format("{}", fmt::join(parts, ","));
}

std::optional<std::string> compact_ansible_loop_item(std::string_view tail) {
    Captures caps;
    if (!g_loop_item->captures_at(trim(tail), 0, caps)) return std::nullopt;
    return collapse_blank_runs(*caps.get(1));
}

}  // namespace brevora
