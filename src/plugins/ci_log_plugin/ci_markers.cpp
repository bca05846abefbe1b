#include "plugins/ci_log_plugin/ci_markers.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/utils/diagnostics.hpp"
#include "core/utils/literal_matcher.hpp"
#include "core/utils/numbers.hpp"
#include "core/utils/once.hpp"
#include "core/utils/unicode.hpp"
#include "plugins/ci_log_plugin/ci_runner_lines.hpp"

namespace brevora {

namespace {

constexpr std::string_view kTarget = "brevora::plugins::ci_log_plugin::methods";

// How a provider's word must stand to name its provider.
enum class Form : std::uint8_t {
    Anywhere,          // wherever it stands
    LineStart,         // where its line's content begins
    SectionTime,       // at the line's content start, followed by a digit
    AloneName,         // at the line's content start, a name, "]" and nothing more on the line
    ExitStatus,        // at the line's content start, followed by a blank and digits
    OutsidePath,       // not right after "/" or "." (not a piece of a path or a host name)
    // Not inside a path of names (no letter, digit, "_" or ":" right before it), as a runner
    // echoes a command of a step's script ("echo \"::group::Build\"")...
    InlineCommand,
    // ... and with the tail of a workflow command: "::" at once, or a blank, attributes and "::".
    InlineWorkflowCommand,
};

struct Marker {
    std::string_view literal;  // lower case; matched in any ASCII case
    std::size_t provider;      // its row of kProviders
    Form form;
};

constexpr std::array<std::string_view, 10> kProviders = {
    "github_actions", "gitlab_ci", "jenkins", "azure_pipelines", "circleci",
    "buildkite",      "act",       "teamcity", "travis_ci",      "custom_ci",
};

constexpr Marker kMarkers[] = {
    {"::group::", 0, Form::InlineCommand},
    {"::error", 0, Form::InlineWorkflowCommand},
    {"running with gitlab-runner", 1, Form::LineStart},
    {"section_start:", 1, Form::SectionTime},
    {"[pipeline]", 2, Form::LineStart},
    {"finished: failure", 2, Form::LineStart},
    {"##[section]", 3, Form::LineStart},
    {"##[error]", 3, Form::LineStart},
    {"circleci received exit code", 4, Form::ExitStatus},
    {"buildkite-agent", 5, Form::OutsidePath},
    {"##teamcity[", 7, Form::LineStart},
    {"travis_fold:", 8, Form::LineStart},
    {"travis_time:", 8, Form::LineStart},
    {"[zozo-ci]", 9, Form::LineStart},
    {"### step:", 9, Form::LineStart},
    {">>> [", 9, Form::AloneName},
    {"circleci", 4, Form::OutsidePath},
    {"github actions", 0, Form::Anywhere},
    {"gh run view", 0, Form::Anywhere},
    {"jenkins", 2, Form::Anywhere},
    {"azure pipelines", 3, Form::Anywhere},
    {"buildkite", 5, Form::Anywhere},
    {"^^^ +++", 5, Form::Anywhere},
    {"act -j", 6, Form::Anywhere},
    {"[build/", 6, Form::Anywhere},
    {"travis job", 8, Form::Anywhere},
    {"[ci]", 9, Form::LineStart},
};

// Whether a provider's word in `shorter` form stands wherever one in `longer` form does.
constexpr bool stands_wherever(Form shorter, Form longer) {
    const bool line_start = longer != Form::Anywhere && longer != Form::OutsidePath &&
                            longer != Form::InlineCommand && longer != Form::InlineWorkflowCommand;
    return shorter == Form::Anywhere || shorter == longer ||
           (line_start && (shorter == Form::OutsidePath || shorter == Form::LineStart));
}

// A search for the providers' words that resumes one byte after each occurrence meets every one
// that matters as long as a marker holds another only as its first bytes ("[ci]" and
// "[zozo-ci]" do not nest; "buildkite" and "buildkite-agent" do) and the shorter one names the
// same provider wherever the longer one does: the matcher reports the shorter one, which ends
// first.
constexpr bool markers_nest_only_as_prefixes() {
    for (const Marker& shorter : kMarkers) {
        for (const Marker& longer : kMarkers) {
            const std::size_t at = longer.literal.find(shorter.literal);
            if (&shorter == &longer || at == std::string_view::npos) continue;
            if (at != 0 || shorter.provider != longer.provider || !stands_wherever(shorter.form, longer.form)) {
                return false;
            }
        }
    }
    return true;
}
static_assert(markers_nest_only_as_prefixes());

// A match's pattern is its marker's index.
const Lazy<LiteralMatcher> g_markers{[] {
    std::vector<std::string_view> literals;
    for (const Marker& marker : kMarkers) literals.push_back(marker.literal);
    return LiteralMatcher(literals, LiteralMatcherOptions{{}, true});
}};

// What a runner puts in front of a line ends within this many bytes of its line's content.
constexpr std::size_t kStampReach = 64;

// Where the content of the line that begins at `at` begins: after white space and what a runner
// puts in front of a line (runner_prefix_length).
std::size_t content_start(std::string_view text, std::size_t at) noexcept {
    while (at < text.size() && text[at] != '\n') {
        const std::size_t blank = white_space_length_at(text, at);
        if (blank == 0) break;
        at += blank;
    }
    std::string_view head = text.substr(at, kStampReach);
    return at + runner_prefix_length(head.substr(0, head.find('\n')));
}

// The content starts of the lines of a text as a scan meets them: asked for positions in
// ascending order, it reads each byte a bounded number of times however many are asked about.
class LineContent {
public:
    explicit LineContent(std::string_view text) noexcept : text_(text) {}

    // The content start of the line that holds the bytes just before `end`.
    std::size_t start_before(std::size_t end) noexcept {
        const std::size_t newline = text_.substr(scanned_, end - scanned_).rfind('\n');
        if (newline != std::string_view::npos) {
            line_ = scanned_ + newline + 1;
            known_ = false;
        }
        scanned_ = end;
        if (!known_) {
            content_ = content_start(text_, line_);
            known_ = true;
        }
        return content_;
    }

private:
    std::string_view text_;
    std::size_t scanned_ = 0;  // no line feed before this offset is unread
    std::size_t line_ = 0;     // where the current line begins
    std::size_t content_ = 0;  // where its content begins, when known_
    bool known_ = false;
};

constexpr bool is_name_char(char c) noexcept {
    return is_ascii_alphanumeric(c) || c == '_' || c == '-' || c == '.' || c == ':' || c == '/';
}

// Whether `rest`, the text after ">>> [", is a name (a letter, then letters, digits and "_-.:/"),
// "]" and nothing but blanks up to the end of the line: a step, not a list on a REPL line.
bool is_alone_name(std::string_view rest) noexcept {
    if (rest.empty() || !is_ascii_alpha(rest.front())) return false;
    std::size_t i = 1;
    while (i < rest.size() && is_name_char(rest[i])) ++i;
    if (i == rest.size() || rest[i] != ']') return false;
    for (++i; i < rest.size() && rest[i] != '\n'; ++i) {
        if (rest[i] != ' ' && rest[i] != '\t' && rest[i] != '\r') return false;
    }
    return true;
}

// Whether `rest`, the text after "::error", completes a workflow command: "::" at once, or a
// blank, attributes without ":" and then "::".
bool completes_workflow_command(std::string_view rest) noexcept {
    if (rest.starts_with("::")) return true;
    if (!rest.starts_with(' ')) return false;
    const std::size_t colon = rest.find_first_of(":\n");
    return colon != std::string_view::npos && rest.substr(colon).starts_with("::");
}

// Whether the tail after a marker that begins its line's content has the marker's form.
bool has_tail_of(Form form, std::string_view rest) noexcept {
    switch (form) {
        case Form::SectionTime: return !rest.empty() && is_ascii_digit(rest.front());
        case Form::AloneName: return is_alone_name(rest);
        case Form::ExitStatus: return rest.starts_with(' ') && count_digits(rest, 1) > 0;
        default: return true;
    }
}

// Whether the occurrence at [start, end) in `text` stands in `form`.
bool stands_in_form(std::string_view text, Form form, std::size_t start, std::size_t end, LineContent& lines) {
    const char before = start == 0 ? '\n' : text[start - 1];
    switch (form) {
        case Form::Anywhere: return true;
        case Form::OutsidePath: return before != '/' && before != '.';
        case Form::InlineCommand: return !is_ascii_alphanumeric(before) && before != '_' && before != ':';
        case Form::InlineWorkflowCommand:
            return stands_in_form(text, Form::InlineCommand, start, end, lines) &&
                   completes_workflow_command(text.substr(end));
        default: return lines.start_before(end) == start && has_tail_of(form, text.substr(end));
    }
}

// The lowest provider row among the markers that stand in their forms in `text`; the search ends
// at the first marker of the first row. A marker that another holds is met in its place and
// counts for it (markers_nest_only_as_prefixes).
std::optional<std::size_t> lowest_provider_row(std::string_view text) {
    std::optional<std::size_t> lowest;
    LineContent lines(text);
    const LiteralMatcher& matcher = *g_markers;
    for (std::optional<LiteralMatch> found = matcher.find(text); found; found = matcher.find_at(text, found->start + 1)) {
        const Marker& marker = kMarkers[found->pattern];
        if (lowest && *lowest <= marker.provider) continue;
        if (stands_in_form(text, marker.form, found->start, found->end, lines)) lowest = marker.provider;
        if (lowest == 0u) break;
    }
    return lowest;
}

}  // namespace

bool is_error_workflow_command(std::string_view line) noexcept {
    constexpr std::string_view kCommand = "::error";
    return starts_with_ignore_ascii_case(line, kCommand) && completes_workflow_command(line.substr(kCommand.size()));
}

std::string_view detect_provider(std::string_view text) {
    const DiagSpan span{kTarget, "detect_provider", DiagLevel::Trace};
    const std::optional<std::size_t> row = lowest_provider_row(text);
    return row ? kProviders[*row] : std::string_view("ci");
}

}  // namespace brevora
