/*
 * Shortens Gerrit and git push output for a language model. compact_gerrit_log_for_ai strips the
 * escape sequences, then hands the whole text either to the summary that kSummaries gives for the
 * echoed command or to the line pass compact_gerrit_lines. Each summary walks the trimmed lines
 * once, sorting them by their first words, and holds back the parts that have to be joined or put
 * in a fixed order until they are complete. Lines a summary cannot read are offered to
 * add_failure_line, so that a reported problem outlives the summary. Between calls only the lazily
 * built matcher and regex remain.
 */
#include "plugins/vcs_hosting_plugin/gerrit_output.hpp"

#include <array>
#include <iterator>

#include "core/utils/diagnostics.hpp"
#include "core/utils/lines.hpp"
#include "core/utils/literal_matcher.hpp"
#include "core/utils/once.hpp"
#include "core/utils/regex.hpp"
#include "core/utils/text_utils.hpp"
#include "core/utils/unicode.hpp"
#include "plugins/vcs_hosting_plugin/hosting_lines.hpp"
#include "plugins/vcs_hosting_plugin/hosting_urls.hpp"

namespace brevora {

namespace {

constexpr std::string_view kTarget = "brevora::plugins::vcs_gerrit_plugin::methods";

// No entry is shorter than 5 bytes ("diff:"), and the length test in is_gerrit_noise_line relies
// on that: a shorter entry would be missed on lines below that length.
constexpr std::array<std::string_view, 8> kNoisePrefixes = {
    "description:", "commit message:", "diff:", "labels are now set", "transmitting", "counting objects",
    "writing objects", "remote:",
};

// Words that keep a "remote:" line, any ASCII case: the server reports a problem.
LiteralMatcher build_remote_problem_matcher() {
    return LiteralMatcher({"error:", "fatal", "failed", "rejected", "conflict"},
                          LiteralMatcherOptions{.ascii_case_insensitive = true});
}
// constinit leaves no start-up code to run, so the matcher does not depend on the initialisation
// order of other files; it is built when first used.
constinit Lazy<const LiteralMatcher> g_remote_problem_words(&build_remote_problem_matcher);

// The tag "RV" is also compared in compact_gerrit_changes to find the list of reviewers, so both
// places must change together.
constexpr std::array<FieldTag, 10> kChangeFieldTags = {{
    {"id", "ID"},        {"owner", "OW"},   {"topic", "TP"},   {"branch", "BR"},  {"status", "ST"},
    {"project", "PRJ"},  {"subject", "SJ"}, {"updated", "UP"}, {"created", "CR"}, {"reviewers", "RV"},
}};

// Only one of the two groups takes part in a match, which is why extract_quoted asks for group 1
// and then for group 2.
constinit LazyRegex g_quoted_branch{R"re("([^"]+)"|'(\[?[^\]]+\]?)')re",
                                    "gerrit extract_quoted 正则是编译期字面量，必合法"};

// Both push commands share one summary. A command without a row here ends in compact_gerrit_lines.
constexpr std::array<CommandRenderer, 5> kSummaries = {{
    {"git", "push", "", compact_gerrit_push},
    {"gerrit", "push", "", compact_gerrit_push},
    {"gerrit", "query", "", compact_gerrit_changes},
    {"gerrit", "review", "", compact_gerrit_labels},
    {"gerrit", "checkout", "", compact_gerrit_ahead_behind},
}};

// The summary lines, then the failure lines the summary did not read.
std::string with_failures(std::string summary, const std::vector<std::string>& failures) {
    if (failures.empty()) return summary;
    OutputLines out;
    // An empty summary is not added, so the failures do not start with a blank line.
    if (!summary.empty()) out.add(summary);
    out.add_all(failures);
    return out.take();
}

// "refs/heads/main" and "refs/changes/12/34/5" without their namespace.
std::string_view short_ref(std::string_view ref) noexcept {
    // Other namespaces stay whole: "HEAD -> refs/for/main" becomes "HEAD->refs/for/main".
    for (const std::string_view space : {std::string_view("refs/heads/"), std::string_view("refs/changes/")}) {
        if (ref.starts_with(space)) return ref.substr(space.size());
    }
    return ref;
}

// One pushed ref "left -> right": "a->b", or the one name when both sides name it ("@" before
// a change ref).
std::string ref_mapping(std::string_view left, std::string_view right) {
    left = trim(left);
    const std::string_view source = short_ref(left);
    const std::string_view target = short_ref(trim(right));
    if (source != target) return std::string(source) + "->" + std::string(target);
    // Both short names are equal here, so one is enough. The test reads left, which still has its
    // namespace: "refs/changes/12/34/5" on both sides gives "@12/34/5", "refs/heads/main -> main"
    // gives "main".
    return left.starts_with("refs/changes/") ? "@" + std::string(source) : std::string(source);
}

// A review vote "Code-Review (+2)" as "CR@+2".
std::string review_vote(std::string_view line, std::size_t open) {
    std::string_view label = trim(line.substr(0, open));
    const std::size_t close = line.rfind(')');
    // For "Code-Review (+2)" open is 12 and close is 15, so the two bytes from 13 on give "+2".
    // When the last ")" stands before the "(", the value is empty and the vote ends in "@".
    const std::string_view value = close > open ? trim(line.substr(open + 1, close - open - 1)) : std::string_view();
    std::string vote;
    if (label.starts_with("Code-Review")) {
        vote = "CR";
        // What follows the known name is kept, so "Code-Review-Extra (+1)" becomes "CR-Extra@+1";
        // a label with neither known name is written in full.
        label.remove_prefix(11);
    } else if (label.starts_with("Verified")) {
        vote = "V";
        label.remove_prefix(8);
    }
    vote.append(label).append("@").append(value);
    return vote;
}

std::string compact_gerrit_lines(std::string_view text) {
    OutputLines out(text.size());
    bool command_pending = true;
    for_each_trimmed_line(text, [&](std::string_view line) {
        if (line.starts_with("gerrit ") || line.starts_with("git push ")) {
            // Only the first command line is written; later ones still enter this branch and are
            // dropped, not treated as ordinary text.
            if (command_pending) out.add(line);
            // The noise test comes before the URL and failure steps. A "remote:" line that reports
            // a problem is not noise, so it goes on to add_with_failure_mark; short lines ending
            // in "..." are dropped as progress messages.
            command_pending = false;
        } else if (is_gerrit_noise_line(line) || (line.size() < 40 && line.ends_with("..."))) {
            return;
        } else if (line.size() >= 4 && (line.starts_with("http") || line.starts_with("URL:"))) {
            out.line().append("URL:").append(abbreviate_gerrit_url(line));
        } else {
            add_with_failure_mark(out, line);
        }
    });
    return out.take();
}

}  // namespace

std::string compact_gerrit_log_for_ai(std::string_view text) {
    const DiagSpan span{kTarget, "compact_gerrit_log_for_ai", DiagLevel::Debug};
    // Must stay alive as long as cleaned, which is a view of its text; the renderers return
    // strings of their own.
    const CowText stripped = strip_ansi_cow(text);
    const std::string_view cleaned = stripped.view();
    // The length is measured after stripping, so escape sequences do not count towards the 50
    // bytes.
    if (cleaned.size() < 50) return std::string(cleaned);
    if (const TextRenderer summarise = find_command_renderer(cleaned, kSummaries)) return summarise(cleaned);
    return compact_gerrit_lines(cleaned);
}

std::string compact_gerrit_other_for_ai(std::string_view text) {
    const DiagSpan span{kTarget, "compact_gerrit_other_for_ai", DiagLevel::Debug};
    return compact_gerrit_log_for_ai(text);
}

bool is_gerrit_noise_line(std::string_view line) {
    if (line.size() < 5) return false;
    // Has to come before the prefix test, because "remote:" is itself a noise prefix: "remote:
    // ERROR: denied" is kept, "remote: Processing changes" is dropped.
    if (starts_with_ignore_ascii_case(line, "remote:") && g_remote_problem_words->is_match(line)) return false;
    return starts_with_any_ignoring_case(line, kNoisePrefixes);
}

std::string compact_gerrit_push(std::string_view text) {
    OutputLines out;
    // Mappings and the "Pushed " line are held back because refs are joined on one line and the
    // last "Pushed " line wins; command lines go out at once and therefore stand first.
    std::vector<std::string> mappings;
    std::optional<std::string_view> pushed;
    std::vector<std::string> failures;
    for_each_trimmed_line(text, [&](std::string_view line) {
        if (line.starts_with("gerrit push") || line.starts_with("git push")) {
            out.add(line);
        } else if (is_gerrit_noise_line(line) || line.starts_with("Push to ssh://") || line.starts_with("http")) {
            return;
        } else if (const std::size_t arrow = line.find(" -> "); arrow != std::string_view::npos) {
            // The 4 is the length of " -> ". A line with a second arrow cannot be split into one
            // left and one right side, so it gives no mapping.
            if (line.find(" -> ", arrow + 4) == std::string_view::npos) {
                mappings.push_back(ref_mapping(line.substr(0, arrow), line.substr(arrow + 4)));
            }
        } else if (line.starts_with("Pushed ")) {
            pushed = line;
        } else {
            add_failure_line(failures, line);
        }
    });
    if (!mappings.empty()) out.add(join_texts(mappings, ", "));
    if (pushed) out.add(*pushed);
    out.add_all(failures);
    return out.take();
}

std::string compact_gerrit_changes(std::string_view text) {
    std::vector<std::string> out;
    std::vector<std::string> record;
    std::vector<std::string> failures;  // written after the change open when they were met
    bool command_pending = true;
    // Closes the open change: its record goes out first, then the failure lines met while it was
    // open. Clearing failures is needed because their strings have been moved out and must not be
    // written again.
    const auto flush = [&] {
        flush_gerrit_change(out, record);
        out.insert(out.end(), std::make_move_iterator(failures.begin()), std::make_move_iterator(failures.end()));
        failures.clear();
    };
    for_each_trimmed_line(text, [&](std::string_view line) {
        if (line.starts_with("gerrit query")) {
            if (command_pending) out.emplace_back(line);
            command_pending = false;
            return;
        }
        // Runs before the line is split, or "commit message: ..." would be taken for a field of
        // the change.
        if (is_gerrit_noise_line(line)) return;
        if (line.starts_with("change ")) {
            // A new "change " line ends the previous record. Fields met before the first such line
            // form a record without "CHG @".
            flush();
            record.push_back("CHG @" + std::string(trim(line.substr(7))));
            return;
        }
        const std::optional<KeyValue> field = split_key_value(line);
        if (!field || field->key.empty() || field->value.empty()) {
            add_failure_line(failures, line);
            return;
        }
        const std::optional<std::string_view> tag = find_field_tag(kChangeFieldTags, field->key);
        // A key without a tag keeps its own name, so unknown fields are not lost: "status: NEW"
        // gives "ST:NEW", "size: 4" gives "size:4".
        const std::string_view name = tag ? *tag : field->key;
        record.push_back(std::string(name) + ":" +
                         (name == "RV" ? join_trimmed_list(field->value) : std::string(field->value)));
    });
    // No "change " line follows the last record, so it has to be written here.
    flush();
    return join_texts(out, "\n");
}

std::string compact_gerrit_labels(std::string_view text) {
    std::optional<std::string_view> header;
    std::vector<std::string> votes;
    std::vector<std::string> failures;
    for_each_trimmed_line(text, [&](std::string_view line) {
        if (line.starts_with("gerrit review")) {
            header = line;
        } else if (is_gerrit_noise_line(line)) {
            return;
        } else if (const std::size_t open = line.find('('); open != std::string_view::npos && contains(line, ')')) {
            votes.push_back(review_vote(line, open));
        } else {
            add_failure_line(failures, line);
        }
    });
    std::string summary(header.value_or(""));
    // The separator needs something on both sides: a header without votes stands alone, and so do
    // votes without a header.
    if (header && !votes.empty()) summary += ": ";
    summary += join_texts(votes, ", ");
    return with_failures(std::move(summary), failures);
}

std::string compact_gerrit_ahead_behind(std::string_view text) {
    std::optional<std::string_view> header;
    std::optional<std::string_view> branch;
    std::string_view state;
    std::vector<std::string> failures;
    for_each_trimmed_line(text, [&](std::string_view line) {
        if (line.starts_with("gerrit checkout")) {
            header = line;
        } else if (line.starts_with("Switched to branch")) {
            // A line without a quoted name leaves the branch found earlier in place.
            if (const std::optional<std::string_view> quoted = extract_quoted(line)) branch = quoted;
        } else if (line.starts_with("Your branch is")) {
            // "up to date" is tested first, then "ahead", so a branch name such as "origin/behind"
            // later in the line cannot change the state.
            if (contains(line, "up to date")) {
                state = "up-to-date";
            } else if (contains(line, "ahead")) {
                state = "ahead";
            } else if (contains(line, "behind")) {
                state = "behind";
            }
        } else {
            add_failure_line(failures, line);
        }
    });
    std::string summary;
    // Branch and state are written only behind a header, and the state only behind a branch:
    // "gerrit checkout 12: *feature (ahead)". Without a header the result holds just the failure
    // lines.
    if (header) {
        summary = *header;
        if (branch) {
            summary.append(": *").append(*branch);
            if (!state.empty()) summary.append(" (").append(state).append(")");
        }
    }
    return with_failures(std::move(summary), failures);
}

void flush_gerrit_change(std::vector<std::string>& out, std::vector<std::string>& record) {
    // Lets callers flush before the first change and at the end without adding blank lines.
    if (record.empty()) return;
    out.push_back(join_texts(record, " "));
    record.clear();
}

std::optional<std::string_view> extract_quoted(std::string_view line) {
    const std::optional<Captures> caps = g_quoted_branch->captures(line);
    if (!caps) return std::nullopt;
    if (const std::optional<std::string_view> double_quoted = caps->get(1)) return double_quoted;
    return caps->get(2);
}

}  // namespace brevora
