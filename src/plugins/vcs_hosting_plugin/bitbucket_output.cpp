#include "plugins/vcs_hosting_plugin/bitbucket_output.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <span>
#include <vector>

#include "core/utils/diagnostics.hpp"
#include "core/utils/lines.hpp"
#include "core/utils/numbers.hpp"
#include "core/utils/text_utils.hpp"
#include "core/utils/unicode.hpp"
#include "plugins/vcs_hosting_plugin/hosting_lines.hpp"

namespace brevora {

namespace {

constexpr std::string_view kTarget = "brevora::plugins::vcs_bitbucket_plugin::methods";

// Lines the generic filter drops (compared ignoring ASCII case).
constexpr std::array<std::string_view, 5> kDroppedPrefixes = {
    "description:", "changes:", "pull request #", "created:", "updated:",
};

// Lines a pull-request view drops in and out of its description.
constexpr std::array<std::string_view, 4> kViewMetadataPrefixes = {
    "created:", "updated:", "participants:", "comments:",
};

// Lines that end a description; they are read as field lines.
constexpr std::array<std::string_view, 8> kSectionWords = {
    "diff", "tasks", "commits", "comments", "changes:", "approvals", "checklist", "reviewers:",
};

constexpr std::array<std::string_view, 4> kPullRequestStates = {"OPEN", "MERGED", "DECLINED", "SUPERSEDED"};
constexpr std::array<std::string_view, 3> kIssueStates = {"OPEN", "CLOSED", "RESOLVED"};

constexpr std::array<CommandRenderer, 4> kRenderers = {{
    {"bitbucket", "pr", "list", compact_bitbucket_pr_list},
    {"bitbucket", "pr", "view", compact_bitbucket_pr_view},
    {"bitbucket", "pr", "create", compact_bitbucket_pr_create},
    {"bitbucket", "issue", "list", compact_bitbucket_issue_list},
}};

bool is_address_line(std::string_view line) noexcept { return line.starts_with("URL:") || line.starts_with("http"); }

// A pull-request row "| 12 Fix login dev1 OPEN" as "#12 ST:OPEN OW:@dev1 Fix login"; none
// unless the second of five or more words is a number and a state word follows a title.
std::optional<std::string> bitbucket_pr_row(std::string_view line) {
    const std::vector<std::string_view> words = split_whitespace(line);
    const std::size_t n = words.size();
    if (n < 5 || !parse_u64(words[1])) return std::nullopt;
    std::size_t state = n;
    while (state > 0 && !is_one_of_ignore_ascii_case(words[state - 1], kPullRequestStates)) --state;
    if (state < 5) return std::nullopt;  // no state word, one of the first three, or no title before its owner
    --state;
    const std::size_t owner = state - 1;
    return fmt::format("#{} ST:{} OW:@{} {}", words[1], to_ascii_upper(words[state]), words[owner],
                       join_texts(std::span(words).subspan(2, owner - 2), " "));
}

// An issue row "7 Crash on start OPEN dev2 major" as "#7 ST:OPEN OW:@dev2 Crash on start
// PRI:major"; none unless the first of four or more words is a number and the third from
// last a state word.
std::optional<std::string> bitbucket_issue_row(std::string_view line) {
    const std::vector<std::string_view> words = split_whitespace(line);
    const std::size_t n = words.size();
    if (n < 4 || !parse_u32(words[0]) || !is_one_of_ignore_ascii_case(words[n - 3], kIssueStates)) return std::nullopt;
    return fmt::format("#{} ST:{} OW:@{} {} PRI:{}", words[0], to_ascii_upper(words[n - 3]), words[n - 2],
                       join_texts(std::span(words).subspan(1, n - 4), " "), words[n - 1]);
}

// A listing: the first echoed line, each row as its record, table headers and separators
// dropped, every other line as it is. A later echoed line is dropped with
// `drop_later_echoes`, else read like any other line.
std::string compact_bitbucket_listing(std::string_view text, std::string_view echo,
                                      std::optional<std::string> (*row)(std::string_view line), bool drop_later_echoes) {
    OutputLines out;
    bool echo_written = false;
    for_each_trimmed_line(text, [&](std::string_view t) {
        const bool is_echo = t.starts_with(echo);
        if (is_echo && !echo_written) {
            out.add(t);
            echo_written = true;
        } else if ((is_echo && drop_later_echoes) || count_capital_words(t) >= 3 || is_rule_line(t)) {
            return;
        } else if (std::optional<std::string> record = row(t)) {
            out.add(*record);
        } else {
            out.add(t);
        }
    });
    return out.take();
}

std::string compact_bitbucket_lines(std::string_view text) {
    OutputLines out(text.size());
    FirstEchoedLine echo("bitbucket ");
    for_each_trimmed_line(text, [&](std::string_view t) {
        if (echo.write_if_first(out, t)) return;
        if (is_rule_line(t) || count_capital_words(t) >= 3 || starts_with_any_ignoring_case(t, kDroppedPrefixes) ||
            is_address_line(t)) {
            return;
        }
        add_with_failure_mark(out, t);
    });
    return out.take();
}

// A field line of a pull-request view: "State: open" as "ST:OPEN", "Author: dev" as "OW:@dev",
// "Source: a -> b" as "BR:a->b", "Reviewers: a (approved), b" as "RV:a,b"; none otherwise.
std::optional<std::string> bitbucket_view_field(std::string_view line) {
    const std::optional<KeyValue> field = split_key_value(line);
    if (!field || field->value.empty()) return std::nullopt;
    const std::string_view key = field->key;
    const std::string_view value = field->value;
    if (eq_ignore_ascii_case(key, "state")) return "ST:" + to_ascii_upper(value);
    if (eq_ignore_ascii_case(key, "author")) return "OW:@" + std::string(value);
    if (eq_ignore_ascii_case(key, "source")) return "BR:" + join_branch_arrows(value);
    if (eq_ignore_ascii_case(key, "reviewers")) return "RV:" + compact_reviewer_list(value);
    return std::nullopt;
}

}  // namespace

std::string compact_bitbucket_log_for_ai(std::string_view text) {
    const DiagSpan span{kTarget, "compact_bitbucket_log_for_ai", DiagLevel::Debug};
    return compact_bitbucket_output(text);
}

std::string compact_bitbucket_other_for_ai(std::string_view text) {
    const DiagSpan span{kTarget, "compact_bitbucket_other_for_ai", DiagLevel::Debug};
    return compact_bitbucket_output(text);
}

std::string compact_bitbucket_output(std::string_view text) {
    const CowText stripped = strip_ansi_cow(text);
    const std::string_view t = stripped.view();
    if (t.size() < 50) return std::string(t);
    if (const TextRenderer render = find_command_renderer(t, kRenderers)) return render(t);
    return compact_bitbucket_lines(t);
}

std::string compact_bitbucket_pr_list(std::string_view text) {
    return compact_bitbucket_listing(text, "bitbucket pr list", bitbucket_pr_row, false);
}

std::string compact_bitbucket_issue_list(std::string_view text) {
    return compact_bitbucket_listing(text, "bitbucket issue list", bitbucket_issue_row, true);
}

std::string compact_bitbucket_pr_view(std::string_view text) {
    OutputLines out;
    std::vector<std::string> fields;
    std::vector<std::string_view> description;
    std::vector<std::string> kept;  // failure lines the field rule would drop, written last
    bool in_description = false;
    const auto read_field_line = [&](std::string_view t) {
        in_description = false;
        if (std::optional<std::string> field = bitbucket_view_field(t)) {
            fields.push_back(std::move(*field));
        } else {
            add_failure_line(kept, t);
        }
    };
    for (const std::string_view raw : lines(text)) {
        const std::string_view t = trim(raw);
        if (t.empty() && !in_description) continue;
        if (t.starts_with("bitbucket pr view")) {
            out.add(t);
        } else if (t.starts_with("Pull request #") || is_rule_line(t)) {
            continue;
        } else if (t.empty()) {
            description.push_back(t);
        } else if (starts_with_any_ignoring_case(t, kViewMetadataPrefixes)) {
            continue;
        } else if (t == "Description:") {
            in_description = true;
        } else if (!in_description || is_one_of_ignore_ascii_case(t, kSectionWords)) {
            read_field_line(t);
        } else {
            description.push_back(t);
        }
    }
    if (!fields.empty()) out.add(join_texts(fields, " "));
    if (!description.empty()) out.line().append("DESC: ").append(join_texts(description, " "));
    out.add_all(kept);
    return out.take();
}

std::string compact_bitbucket_pr_create(std::string_view text) {
    OutputLines out;
    for_each_trimmed_line(text, [&](std::string_view t) {
        if (t.starts_with("bitbucket pr create")) {
            out.add(t);
        } else if (is_address_line(t)) {
            return;
        } else if (t.starts_with("Source:")) {
            out.line().append("SRC:").append(join_branch_arrows(trim(t.substr(7))));
        } else if (t.find("Created PR #") != std::string_view::npos) {
            out.add(strip_check_marks(t));
        } else {
            add_failure_line(out, t);
        }
    });
    return out.take();
}

}  // namespace brevora
