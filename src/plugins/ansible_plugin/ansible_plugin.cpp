#include "plugins/ansible_plugin/ansible_plugin.hpp"

#include <cstring>
#include <map>
#include <optional>

#include <fmt/format.h>

#include "core/utils/byte_run.hpp"
#include "core/utils/diagnostics.hpp"
#include "core/utils/lines.hpp"
#include "core/utils/literal_matcher.hpp"
#include "core/utils/once.hpp"
#include "core/utils/regex.hpp"
#include "core/utils/text_index.hpp"
#include "core/utils/text_utils.hpp"
#include "core/utils/unicode.hpp"
#include "plugins/infra_tools_common/infra_tools_common.hpp"
#include "plugins/plugin_common/tool_line_claim.hpp"

namespace brevora {

namespace {

constexpr std::string_view kTarget = "brevora::plugins::ansible_plugin::methods";

// The literals of the lines that only ansible-playbook prints (exact case).
constexpr std::string_view kLineLiterals[] = {"PLAY [", "TASK [", "PLAY RECAP", "ansible-playbook"};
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
    std::vector<std::string> out;  // first line, then error lines and their context
    std::string_view first_line;   // the line out begins with, a view of the text
    std::vector<AnsibleTask> tasks;  // distinct names, in order of first appearance
    TextIndex task_places;  // numbers the names as tasks holds them
    std::optional<std::size_t> current;  // none before the first header: results then go nowhere
    std::vector<std::string> recap;
    bool recap_mode = false;
    bool error_context = false;

    void start_task(std::string name) {
        const auto [place, added] =
            task_places.insert(name, [this](std::size_t n) -> std::string_view { return tasks[n].name; });
        if (added) tasks.push_back({std::move(name), {}, {}});
        current = place;
        error_context = false;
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

void record_host_result(AnsibleRun& run, const Captures& caps) {
    const std::string_view status = *caps.get(1);
    const std::string_view host = *caps.get(2);
    const std::optional<std::string_view> tail = caps.get(3);
    if (!run.current) return;
    AnsibleTask& task = run.tasks[*run.current];
    std::optional<std::string> item;
    if (tail) item = compact_ansible_loop_item(*tail);
    task.hosts[std::string(status)].push_back(item ? fmt::format("{}[{}]", host, *item) : std::string(host));
    if (tail && !item) {
        if (std::optional<std::string> detail = compact_ansible_detail(*tail, status)) {
            task.details.push_back(std::move(*detail));
        }
    }
}

void walk_line(AnsibleRun& run, std::string_view trimmed) {
    Captures caps;
    if (trimmed.starts_with("PLAY RECAP")) {
        run.recap_mode = true;
        run.error_context = false;
    } else if (trimmed.starts_with("TASK [") && g_task_header->captures_at(trimmed, 0, caps)) {
        run.start_task(std::string(*caps.get(1)));
    } else if (trimmed.starts_with("RUNNING HANDLER [") && g_handler_header->captures_at(trimmed, 0, caps)) {
        run.start_task(fmt::format("HANDLER {}", *caps.get(1)));
    } else if (run.recap_mode) {
        if (g_recap_line->captures_at(trimmed, 0, caps)) {
            run.recap.push_back(fmt::format("{} {}", *caps.get(1), collapse_blank_runs(*caps.get(2))));
        }
    } else if (contains(trimmed, ": [") && g_host_result->captures_at(trimmed, 0, caps)) {
        record_host_result(run, caps);
    } else if (is_error_line(trimmed)) {
        if (!is_kept_first_line(trimmed, run.first_line)) run.out.emplace_back(trimmed);
        run.error_context = true;
    } else if (run.error_context && !trimmed.empty()) {
        run.out.push_back(collapse_blank_runs(trimmed));
    }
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

// "ERROR! YAML syntax: <message> @file:line:column" after the first line.
std::string compact_ansible_syntax_error(std::vector<std::string> out, std::string_view text) {
    std::string message = "unknown syntax problem";
    bool header_seen = false;
    for (std::string_view line : lines(text)) {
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
    out.push_back(std::move(summary));
    return join_lines_or_original(std::move(out), text);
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

// A line that only ansible-playbook prints: a play, task or recap banner, or its command line.
bool is_ansible_line(const ToolLine& line) { return is_banner(line.text) || runs_command(line, "ansible-playbook"); }

constexpr ToolLineOpenings kOpenings{kLineLiterals};

bool holds_ansible_line(std::string_view text) {
    return holds_tool_line(text, *g_line_literals, kOpenings, is_ansible_line);
}

}  // namespace

AnsiblePlugin::AnsiblePlugin()
    : KeywordToolPlugin(kAnsiblePluginName, kAnsiblePluginPriority, ClaimLiterals::any_of(kLineLiterals),
                        holds_ansible_line, [](std::string_view text, DictionaryManager*) { return compact_ansible(text); }) {}

std::type_index AnsiblePlugin::type_id() const { return typeid(AnsiblePlugin); }

std::string compact_ansible(std::string_view text) {
    const DiagSpan span{kTarget, "compact_ansible", DiagLevel::Trace};
    AnsibleRun run;
    run.first_line = push_first_non_empty_line(run.out, text);
    if (contains(text, "ERROR! Syntax Error")) return compact_ansible_syntax_error(std::move(run.out), text);
    for (std::string_view line : lines(text)) walk_line(run, trim(line));
    for (const AnsibleTask& task : run.tasks) {
        if (!task.hosts.empty()) run.out.push_back(task_line(task));  // a header without results gives no line
    }
    if (!run.recap.empty()) run.out.push_back(fmt::format("RECAP: {}", fmt::join(run.recap, " | ")));
    return join_lines_or_original(std::move(run.out), text);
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
