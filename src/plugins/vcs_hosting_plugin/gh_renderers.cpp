#include "plugins/vcs_hosting_plugin/gh_renderers.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <span>
#include <vector>

#include "core/utils/lines.hpp"
#include "core/utils/literal_matcher.hpp"
#include "core/utils/once.hpp"
#include "core/utils/text_pieces.hpp"
#include "core/utils/unicode.hpp"
#include "plugins/vcs_hosting_plugin/gh_output.hpp"
#include "plugins/vcs_hosting_plugin/hosting_lines.hpp"
#include "plugins/vcs_hosting_plugin/hosting_urls.hpp"

namespace brevora {

namespace {

// Field tags of run listings ("jobs" stays as it is; "duration" is a whole field "DUR:").
constexpr std::array<FieldTag, 7> kRunListTags = {{
    {"run", "RN"}, {"event", "EV"}, {"status", "ST"}, {"branch", "BR"},
    {"commit", "CM"}, {"workflow", "WF"}, {"conclusion", "CN"},
}};

// Field tags of one run ("commit" and "duration" stay as they are).
constexpr std::array<FieldTag, 7> kRunViewTags = {{
    {"run", "RN"}, {"jobs", "JB"}, {"event", "EV"}, {"status", "ST"},
    {"branch", "BR"}, {"workflow", "WF"}, {"conclusion", "CN"},
}};

// The fields of an API answer, in output order.
constexpr std::array<FieldTag, 5> kApiFields = {{
    {"name", "NM"}, {"id", "ID"}, {"full_name", "FN"}, {"description", "DESC"}, {"html_url", "URL"},
}};

// gh's reports of a call that never got its answer, in any ASCII case.
LiteralMatcher build_gh_failure_matcher() {
    return LiteralMatcher({"to get started with github cli", "not logged into any", "connection refused",
                           "could not resolve host"},
                          LiteralMatcherOptions{.ascii_case_insensitive = true});
}

constinit Lazy<const LiteralMatcher> g_gh_failures(&build_gh_failure_matcher);

// "HTTP " and a status from 400 to 599 standing alone ("HTTP 404: Not Found", "(HTTP 502)").
bool has_http_failure_status(std::string_view line) noexcept {
    constexpr std::string_view kHttp = "HTTP ";
    for (std::size_t at = line.find(kHttp); at != std::string_view::npos; at = line.find(kHttp, at + 1)) {
        const std::string_view code = line.substr(at + kHttp.size(), 4);
        if (code.size() >= 3 && (code[0] == '4' || code[0] == '5') && is_ascii_digit(code[1]) &&
            is_ascii_digit(code[2]) && (code.size() == 3 || !is_ascii_digit(code[3]))) {
            return true;
        }
    }
    return false;
}

// gh's report of a call that never got its answer: no login, no connection, an HTTP status
// 4xx or 5xx. The key-value renderers test it before they read a line as a field, since such a
// report ("HTTP 401: Bad credentials") has the shape of one.
bool reports_failed_gh_call(std::string_view line) {
    return g_gh_failures->is_match(line) || has_http_failure_status(line);
}

// The first cell of a row cut by tabs or by runs of blanks: up to the first tab or "  ".
std::string_view first_table_cell(std::string_view line) noexcept {
    return line.substr(0, std::min(line.find('\t'), line.find("  ")));
}

// A row of gh's run table, which the run listing keeps as it is: at least five cells cut by
// tabs (gh writing to a pipe: "completed\tfailure\tFix typo\tCI\tmain\tpush\t7012\t48s\t2024-...")
// or by runs of two or more blanks (gh writing to a terminal: "X  Fix typo  CI  main  push  ...").
bool is_gh_run_row(std::string_view line) noexcept {
    constexpr std::size_t kMinCells = 5;
    if (line.find('\t') != std::string_view::npos) {
        return static_cast<std::size_t>(std::count(line.begin(), line.end(), '\t')) + 1 >= kMinCells;
    }
    std::size_t cells = 1;
    for (std::size_t gap = line.find("  "); gap != std::string_view::npos;
         gap = line.find("  ", line.find_first_not_of(' ', gap))) {
        ++cells;
    }
    return cells >= kMinCells;
}

// The header of gh's run table on a terminal: "STATUS  TITLE  WORKFLOW  BRANCH  EVENT  ID ...".
bool is_gh_run_header(std::string_view line) noexcept { return first_table_cell(line) == "STATUS"; }

// A line behind gh's failure mark: a command's failure ("X Pull request #12 is not mergeable:
// the base branch policy prohibits the merge."), a failed job or step of a run ("X test in 45s
// (ID 32)") or an annotation ("X Process completed with exit code 1.").
bool is_gh_failure_report(std::string_view line) noexcept { return line.starts_with("X "); }

std::string compact_gh_listing(std::string_view text, std::string_view echo) {
    OutputLines out;
    for_each_trimmed_line(text, [&](std::string_view t) {
        if (t.starts_with(echo) || is_gh_table_row(t)) {
            out.add(t);
        } else if (std::optional<std::string> row = parse_gh_list_row(t)) {
            out.add(*row);
        } else {
            add_failure_line(out, t, keep_gh_failure_line);
        }
    });
    return out.take();
}

std::string compact_gh_creation(std::string_view text, std::string_view echo, std::string_view created) {
    OutputLines out;
    std::vector<std::string_view> labels;
    for_each_trimmed_line(text, [&](std::string_view t) {
        if (t.starts_with(echo)) {
            out.add(t);
            return;
        }
        const std::string_view s = strip_check_marks(t);
        if (s.starts_with(created)) {
            out.line().append("A:").append(extract_gh_reference(s));
        } else if (s.starts_with("Labeled as")) {
            labels.push_back(trim(s.substr(10)));
        } else {
            add_failure_line(out, t, keep_gh_failure_line);
        }
    });
    if (!labels.empty()) {
        out.line().append("LB:").append(join_texts(labels, ","));
    }
    return out.take();
}

// A "key: value" line of a run as a field; none without ":" or with an empty value.
std::optional<std::string> run_field(std::string_view line, std::span<const FieldTag> tags, bool duration_field) {
    const std::optional<KeyValue> field = split_key_value(line);
    if (!field || field->value.empty()) return std::nullopt;
    std::string out;
    if (duration_field && eq_ignore_ascii_case(field->key, "duration")) {
        out.append("DUR:").append(field->value);
    } else {
        append_tagged_field(out, tags, field->key, field->value);
    }
    return out;
}

}  // namespace

std::string compact_gh_pr_list(std::string_view text) { return compact_gh_listing(text, "gh pr list"); }

std::string compact_gh_issue_list(std::string_view text) { return compact_gh_listing(text, "gh issue list"); }

std::string compact_gh_pr_merge(std::string_view text) {
    OutputLines out;
    for_each_trimmed_line(text, [&](std::string_view t) {
        if (t.starts_with("gh pr merge")) {
            out.add(t);
            return;
        }
        const std::string_view s = strip_check_marks(t);
        if (s.starts_with("Merged pull request")) {
            out.line().append("MRG:").append(extract_gh_reference(s));
        } else if (s.starts_with("Deleted branch")) {
            out.line().append("D:").append(trim(s.substr(14)));
        } else if (is_gh_failure_report(s)) {
            out.add(mark_line(t));
        } else {
            add_failure_line(out, t, keep_gh_failure_line);
        }
    });
    return out.take();
}

std::string compact_gh_pr_create(std::string_view text) {
    return compact_gh_creation(text, "gh pr create", "Created pull request");
}

std::string compact_gh_issue_create(std::string_view text) {
    return compact_gh_creation(text, "gh issue create", "Created issue");
}

std::string compact_gh_run_list(std::string_view text) {
    OutputLines out;
    std::vector<std::string> fields;
    std::vector<std::string> kept;  // failure lines of the open run, written after it
    const auto end_run = [&] {
        if (!fields.empty()) out.add(join_texts(fields, " "));
        out.add_all(kept);
        fields.clear();
        kept.clear();
    };
    for (const std::string_view raw : lines(text)) {
        const std::string_view t = trim(raw);
        if (t.starts_with("gh run list")) {
            out.add(t);
        } else if (t.empty()) {
            end_run();
        } else if (is_gh_run_row(t)) {
            if (!is_gh_run_header(t)) out.add(t);
        } else if (reports_failed_gh_call(t)) {
            kept.push_back(mark_line(t));
        } else if (std::optional<std::string> field = run_field(t, kRunListTags, true)) {
            fields.push_back(std::move(*field));
        } else {
            add_failure_line(kept, t, keep_gh_failure_line);
        }
    }
    end_run();
    return out.take();
}

std::string compact_gh_run_view(std::string_view text) {
    OutputLines out;
    std::vector<std::string> fields;
    std::vector<std::string> kept;
    for (const std::string_view raw : lines(text)) {
        const std::string_view t = trim(raw);
        if (t.empty()) continue;
        if (t.starts_with("gh run view")) {
            out.add(t);
        } else if (is_gh_failure_report(t) || reports_failed_gh_call(t)) {
            kept.push_back(mark_line(t));
        } else if (raw.starts_with('\t') || raw.starts_with(' ')) {
            add_failure_line(kept, t, keep_gh_failure_line);  // job and step detail
        } else if (std::optional<std::string> field = run_field(t, kRunViewTags, false)) {
            fields.push_back(std::move(*field));
        } else {
            add_failure_line(kept, t, keep_gh_failure_line);
        }
    }
    if (!fields.empty()) out.add(join_texts(fields, " "));
    out.add_all(kept);
    return out.take();
}

std::string compact_gh_api(std::string_view text) {
    OutputLines out;
    std::string body;
    std::vector<std::string> kept;
    bool first = true;
    for (const std::string_view raw : lines(text)) {
        const std::string_view t = trim(raw);
        if (first) {
            out.add(t);
            first = false;
        } else if (!t.empty() && t != "{" && t != "}") {
            if (!body.empty()) body += ' ';
            body += t;
            add_failure_line(kept, t, keep_gh_failure_line);
        }
    }
    std::vector<std::string> records;
    for (const FieldTag& field : kApiFields) {
        const std::optional<std::string_view> value = extract_gh_json_field(body, field.key);
        if (!value) continue;
        std::string record = fmt::format("{}:", field.tag);
        record += field.key == "html_url" ? abbreviate_gh_url(*value) : std::string(*value);
        records.push_back(std::move(record));
    }
    if (!records.empty()) out.add(join_texts(records, " "));
    out.add_all(kept);
    return out.take();
}

std::string compact_gh_auth(std::string_view text) {
    OutputLines out;
    for_each_trimmed_line(text, [&](std::string_view t) {
        if (t.starts_with("gh auth") && t.find(':') == std::string_view::npos) {
            out.add(t);
            return;
        }
        const std::string_view s = trim(trim_start_any(trim_start_repeats(t, kCheckMark), "-"));
        if (reports_failed_gh_call(t)) {
            out.add(mark_line(t));
        } else if (std::optional<std::string> field = compact_gh_field_line(s)) {
            out.add(*field);
        } else if (s.starts_with("Logged in") && s.find('@') != std::string_view::npos) {
            out.line().append("OW:").append(trim_end_any(s.substr(s.rfind('@')), ")"));
        } else if (s.starts_with("Current account") && s.find(':') != std::string_view::npos) {
            out.line().append("ACC:").append(trim(s.substr(s.find(':') + 1)));
        } else {
            add_failure_line(out, t, keep_gh_failure_line);
        }
    });
    return out.take();
}

std::optional<std::string> parse_gh_list_row(std::string_view line) {
    const std::vector<std::string_view> words = split_whitespace(line);
    const std::size_t n = words.size();
    if (n < 4 || !words[0].starts_with('#')) return std::nullopt;
    const std::string_view last = words[n - 1];
    const bool dated = last.size() == 10 && last[4] == '-';
    const std::size_t owner = dated ? n - 2 : n - 1;
    std::string_view state = "?";
    std::size_t after_state = 2;
    for (std::size_t i = 0; i < n; ++i) {
        if (const std::optional<std::string_view> inner = bracketed_inner(words[i])) {
            state = *inner;
            after_state = i + 1;
            break;
        }
    }
    const std::size_t title = std::min(words[1].find('/') != std::string_view::npos ? after_state : 1, owner);
    std::string row = fmt::format("#{} ST:{} OW:@{}", words[0].substr(1), state, words[owner]);
    if (dated) row.append(" CR:").append(last);
    row += ' ';
    row += join_texts(std::span(words).subspan(title, owner - title), " ");
    return row;
}

bool is_gh_table_row(std::string_view line) noexcept {
    const std::string_view cell = first_table_cell(line);
    const std::string_view number = cell.starts_with('#') ? cell.substr(1) : cell;
    return cell.size() < line.size() && !number.empty() &&
           std::all_of(number.begin(), number.end(), [](char c) { return is_ascii_digit(c); });
}

std::optional<std::string> keep_gh_failure_line(std::string_view line) {
    if (std::optional<std::string> kept = keep_failure_line(line)) return kept;
    if (!reports_failed_gh_call(line)) return std::nullopt;
    return mark_line(line);
}

std::string extract_gh_reference(std::string_view text) {
    if (const std::size_t hash = text.rfind('#'); hash != std::string_view::npos) return std::string(text.substr(hash));
    const std::size_t http = text.find("http");
    if (http == std::string_view::npos) return std::string(text);
    // Without its trailing "/" the URL ends in another byte, so its last piece is never empty.
    const std::string_view url = trim_end_any(text.substr(http), "/");
    const std::size_t slash = url.rfind('/');
    return "#" + std::string(slash == std::string_view::npos ? url : url.substr(slash + 1));
}

std::optional<std::string_view> extract_gh_json_field(std::string_view body, std::string_view key) {
    const std::string quoted = fmt::format("\"{}\"", key);
    const std::size_t found = body.find(quoted);
    if (found == std::string_view::npos) return std::nullopt;
    const std::string_view rest = trim_start(trim_start_any(body.substr(found + quoted.size()), ":"));
    if (rest.starts_with('"')) {
        const std::size_t close = rest.find('"', 1);
        if (close == std::string_view::npos) return std::nullopt;
        return rest.substr(1, close - 1);
    }
    const std::string_view value = trim(rest.substr(0, rest.find_first_of(",}")));
    if (value.empty()) return std::nullopt;
    return value;
}

}  // namespace brevora
