#include "plugins/ci_log_plugin/ci_markers.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/utils/diagnostics.hpp"
#include "core/utils/literal_matcher.hpp"
#include "core/utils/numbers.hpp"
#include "core/utils/once.hpp"
#include "core/utils/unicode.hpp"
#include "plugins/ci_log_plugin/ci_envelope.hpp"
#include "plugins/ci_log_plugin/ci_step_recognition.hpp"

namespace brevora {

namespace {

constexpr std::string_view kTarget = "brevora::plugins::ci_log_plugin::methods";

// How a marker must stand to count.
enum class Form : std::uint8_t {
    Anywhere,          // a provider's word, wherever it stands
    LineStart,         // where its line's content begins
    WorkflowCommand,   // at the line's content start, then "::", or a blank, attributes and "::"
    SectionTime,       // at the line's content start, followed by a digit
    AloneName,         // at the line's content start, a name, "]" and nothing more on the line
    ExitCodeSentence,  // at the line's content start, followed by a blank, digits and "."
    ExitStatus,        // at the line's content start, followed by a blank and digits
    CommandWord,       // at the line's content start or behind a shell prompt, then a blank or the line's end
    OutsidePath,       // not right after "/" or "." (not a piece of a path or a host name)
    // Not inside a path of names (no letter, digit, "_" or ":" right before it), as a runner
    // echoes a command of a step's script ("echo \"::group::Build\"")...
    InlineCommand,
    // ... and with the tail of WorkflowCommand.
    InlineWorkflowCommand,
};

constexpr std::int8_t kNoProvider = -1;

struct Marker {
    std::string_view literal;  // lower case; matched in any ASCII case
    Form claim_form;           // how it claims a text (the claiming markers)
    std::int8_t provider;      // its row of kProviders, or kNoProvider
    Form provider_form;        // how it names the provider
};

constexpr std::array<std::string_view, 10> kProviders = {
    "github_actions", "gitlab_ci", "jenkins", "azure_pipelines", "circleci",
    "buildkite",      "act",       "teamcity", "travis_ci",      "custom_ci",
};

// A marker that claims a text in the same form as it names a provider.
constexpr Marker claiming(std::string_view literal, Form form, std::int8_t provider) {
    return Marker{literal, form, provider, form};
}
// A provider's word that claims nothing.
constexpr Marker naming(std::string_view literal, std::int8_t provider, Form form = Form::Anywhere) {
    return Marker{literal, Form::Anywhere, provider, form};
}

// The markers that claim a text come first; the provider words that claim nothing follow them.
// The provider names "circleci" and "buildkite-agent", which prose and paths hold, claim only in
// their tools' own lines: CircleCI's report of the exit code, the agent's command line.
constexpr std::size_t kClaimingMarkers = 23;
constexpr Marker kMarkers[] = {
    {"::group::", Form::LineStart, 0, Form::InlineCommand},
    claiming("::endgroup::", Form::LineStart, kNoProvider),
    {"::error", Form::WorkflowCommand, 0, Form::InlineWorkflowCommand},
    claiming("running with gitlab-runner", Form::LineStart, 1),
    claiming("section_start:", Form::SectionTime, 1),
    claiming("section_end:", Form::SectionTime, kNoProvider),
    claiming("[pipeline]", Form::LineStart, 2),
    claiming("finished: failure", Form::LineStart, 2),
    claiming("finished: unstable", Form::LineStart, kNoProvider),
    claiming("##[section]", Form::LineStart, 3),
    claiming("##[error]", Form::LineStart, 3),
    claiming("circleci received exit code", Form::ExitStatus, 4),
    {"buildkite-agent", Form::CommandWord, 5, Form::OutsidePath},
    claiming("##teamcity[", Form::LineStart, 7),
    claiming("travis_fold:", Form::LineStart, 8),
    claiming("travis_time:", Form::LineStart, 8),
    claiming("[zozo-ci]", Form::LineStart, 9),
    claiming("### step:", Form::LineStart, 9),
    claiming(">>> [", Form::AloneName, 9),
    claiming("[ci] step:", Form::LineStart, 9),
    claiming("process completed with exit code", Form::ExitCodeSentence, kNoProvider),
    claiming("exited with code exit status", Form::ExitStatus, kNoProvider),
    claiming("error: job failed", Form::LineStart, kNoProvider),
    naming("circleci", 4, Form::OutsidePath),
    naming("github actions", 0),
    naming("gh run view", 0),
    naming("jenkins", 2),
    naming("azure pipelines", 3),
    naming("buildkite", 5),
    naming("^^^ +++", 5),
    naming("act -j", 6),
    naming("[build/", 6),
    naming("travis job", 8),
    naming("[ci]", 9, Form::LineStart),
};

// Whether the table holds its claiming markers first, kClaimingMarkers of them, and the words
// that only name a provider after them.
constexpr bool claiming_markers_come_first() {
    for (std::size_t i = 0; i < std::size(kMarkers); ++i) {
        if ((kMarkers[i].claim_form != Form::Anywhere) != (i < kClaimingMarkers)) return false;
    }
    return true;
}
static_assert(claiming_markers_come_first());

// Whether a provider's word in `shorter` form stands wherever one in `longer` form does.
constexpr bool stands_wherever(Form shorter, Form longer) {
    const bool line_start = longer != Form::Anywhere && longer != Form::OutsidePath &&
                            longer != Form::InlineCommand && longer != Form::InlineWorkflowCommand;
    return shorter == Form::Anywhere || shorter == longer ||
           (line_start && (shorter == Form::OutsidePath || shorter == Form::LineStart));
}

// A search for the providers' words that resumes one byte after each occurrence meets every one
// that matters as long as a marker holds another only as its first bytes ("[ci]" and
// "[ci] step:", "buildkite" and "buildkite-agent") and the shorter one names the same provider
// wherever the longer one does: the matcher reports the shorter one, which ends first.
constexpr bool markers_nest_only_as_prefixes() {
    for (const Marker& shorter : kMarkers) {
        for (const Marker& longer : kMarkers) {
            const std::size_t at = longer.literal.find(shorter.literal);
            if (&shorter == &longer || at == std::string_view::npos) continue;
            if (at != 0 || shorter.provider != longer.provider ||
                !stands_wherever(shorter.provider_form, longer.provider_form)) {
                return false;
            }
        }
    }
    return true;
}
static_assert(markers_nest_only_as_prefixes());

constexpr auto kClaimLiterals = [] {
    std::array<std::string_view, kClaimingMarkers> literals{};
    for (std::size_t i = 0; i < kClaimingMarkers; ++i) literals[i] = kMarkers[i].literal;
    return literals;
}();

// A match's pattern is its marker's index.
const Lazy<LiteralMatcher> g_markers{[] {
    std::vector<std::string_view> literals;
    for (const Marker& marker : kMarkers) literals.push_back(marker.literal);
    return LiteralMatcher(literals, LiteralMatcherOptions{{}, true});
}};

// Per byte, the claiming markers whose literal has it at `position` in either ASCII case, one bit
// each. Every claiming literal is longer than `position`.
constexpr std::array<std::uint32_t, 256> claims_by_byte(std::size_t position) {
    static_assert(kClaimingMarkers <= 32);
    std::array<std::uint32_t, 256> claims{};
    for (std::size_t i = 0; i < kClaimingMarkers; ++i) {
        const std::string_view literal = kMarkers[i].literal;
        if (position >= literal.size()) throw "a claiming literal is shorter than the bytes it is looked up by";
        claims[static_cast<unsigned char>(literal[position])] |= std::uint32_t{1} << i;
        claims[static_cast<unsigned char>(to_ascii_upper(literal[position]))] |= std::uint32_t{1} << i;
    }
    return claims;
}

// The claiming markers by their first bytes, a table per byte: a line whose content opens with
// the bytes of none of them is passed over without a comparison.
constexpr std::size_t kOpeningBytes = 5;
constexpr auto kClaimsByOpeningByte = [] {
    std::array<std::array<std::uint32_t, 256>, kOpeningBytes> tables{};
    for (std::size_t position = 0; position < kOpeningBytes; ++position) tables[position] = claims_by_byte(position);
    return tables;
}();

// The claiming markers whose literal's first kOpeningBytes bytes `rest` begins with, one bit each.
std::uint32_t claims_opening(std::string_view rest) noexcept {
    if (rest.size() < kOpeningBytes) return 0;
    std::uint32_t claims = ~std::uint32_t{0};
    for (std::size_t i = 0; i < kOpeningBytes; ++i) {
        claims &= kClaimsByOpeningByte[i][static_cast<unsigned char>(rest[i])];
    }
    return claims;
}

// A time stamp in front of a marker ends within this many bytes of its line's content.
constexpr std::size_t kStampReach = 48;

// The length of a bracketed time stamp and its blank at the start of `head`, as a CI server's
// time stamper writes it ("[2024-05-01T10:00:00.123Z] "); 0 when there is none.
std::size_t bracketed_stamp_length(std::string_view head) noexcept {
    if (head.size() < 6 || head.front() != '[' || head[5] != '-') return 0;
    if (!std::all_of(head.begin() + 1, head.begin() + 5, is_ascii_digit)) return 0;
    const std::size_t close = head.find(']');
    return close != std::string_view::npos && head.substr(close + 1).starts_with(' ') ? close + 2 : 0;
}

// Where the content of the line that begins at `at` begins: after white space, a CI time stamp
// (bare or bracketed) and an erase-line sequence.
std::size_t content_start(std::string_view text, std::size_t at) noexcept {
    while (at < text.size() && text[at] != '\n') {
        const std::size_t blank = white_space_length_at(text, at);
        if (blank == 0) break;
        at += blank;
    }
    std::string_view head = text.substr(at, kStampReach);
    head = head.substr(0, head.find('\n'));
    at += std::max(ci_stamp_length(head), bracketed_stamp_length(head));
    if (text.substr(at).starts_with(kEraseLine)) at += kEraseLine.size();
    return at;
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
        case Form::WorkflowCommand: return completes_workflow_command(rest);
        case Form::SectionTime: return !rest.empty() && is_ascii_digit(rest.front());
        case Form::AloneName: return is_alone_name(rest);
        case Form::ExitCodeSentence: {
            if (!rest.starts_with(' ')) return false;
            const std::size_t digits = count_digits(rest, 1);
            return digits > 0 && rest.substr(1 + digits).starts_with('.');
        }
        case Form::ExitStatus: return rest.starts_with(' ') && count_digits(rest, 1) > 0;
        case Form::CommandWord: return rest.empty() || is_ascii_white_space(rest.front());
        default: return true;
    }
}

// What a byte at the start of a line, or of its content, may begin, one bit each.
enum LineByte : std::uint8_t {
    kBlank = 1,   // a blank: " " or a tab
    kPrefix = 2,  // other white space, a time stamp or an escape: "\r", a digit, "[", ESC, a byte >= 0x80
    kPrompt = 4,  // a shell prompt: "$", "#", "%", ">" or the "+" of a trace
};
constexpr auto kLineBytes = [] {
    std::array<std::uint8_t, 256> classes{};
    for (std::size_t byte = 0; byte < classes.size(); ++byte) {
        const char c = static_cast<char>(byte);
        if (c == ' ' || c == '\t') {
            classes[byte] = kBlank;
        } else if (byte >= 0x80 || (is_ascii_white_space(c) && c != '\n') || is_ascii_digit(c) || c == '[' ||
                   c == kEraseLine.front()) {
            classes[byte] = kPrefix;
        } else if (std::string_view("$#%>+").find(c) != std::string_view::npos) {
            classes[byte] = kPrompt;
        }
    }
    return classes;
}();
constexpr bool is_line_byte(char c, LineByte line_byte) noexcept {
    return (kLineBytes[static_cast<unsigned char>(c)] & line_byte) != 0;
}

// The length of the shell prompt that `rest`, a line's content, begins with: one of "$", "#", "%",
// ">" and the "+" of a trace, followed by blanks; 0 when there is none.
std::size_t shell_prompt_length(std::string_view rest) noexcept {
    if (rest.size() < 2 || !is_line_byte(rest.front(), kPrompt)) return 0;
    const std::size_t word = rest.find_first_not_of(" \t", 1);
    return word == 1 ? 0 : std::min(word, rest.size());
}

// Whether the claiming marker, one of claims_opening(rest), stands in its form at the start of
// `rest`, a line's content or, for a command word, the text behind its shell prompt. The bytes
// that claims_opening looked up are not compared again.
bool claims_at(const Marker& marker, std::string_view rest) noexcept {
    return starts_with_ignore_ascii_case(rest.substr(kOpeningBytes), marker.literal.substr(kOpeningBytes)) &&
           has_tail_of(marker.claim_form, rest.substr(marker.literal.size()));
}

// Whether a claiming marker stands in its form in the line that begins at `line`.
bool line_claims(std::string_view text, std::size_t line) noexcept {
    std::size_t at = line;
    while (at < text.size() && is_line_byte(text[at], kBlank)) ++at;
    if (at < text.size() && is_line_byte(text[at], kPrefix)) at = content_start(text, at);
    const std::string_view rest = text.substr(at);
    for (std::uint32_t claims = claims_opening(rest); claims != 0; claims &= claims - 1) {
        if (claims_at(kMarkers[std::countr_zero(claims)], rest)) return true;
    }
    const std::size_t prompt = shell_prompt_length(rest);
    if (prompt == 0) return false;
    const std::string_view word = rest.substr(prompt);
    for (std::uint32_t claims = claims_opening(word); claims != 0; claims &= claims - 1) {
        const Marker& marker = kMarkers[std::countr_zero(claims)];
        if (marker.claim_form == Form::CommandWord && claims_at(marker, word)) return true;
    }
    return false;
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

// Calls stop(marker, start, end) for the occurrences of the markers in `text`, in ascending order,
// until it returns true; whether one did. A marker that another holds is met in its place and
// counts for it (markers_nest_only_as_prefixes).
template <class Stop>
bool find_marker(std::string_view text, Stop&& stop) {
    const LiteralMatcher& matcher = *g_markers;
    for (std::optional<LiteralMatch> found = matcher.find(text); found; found = matcher.find_at(text, found->start + 1)) {
        if (stop(kMarkers[found->pattern], found->start, found->end)) return true;
    }
    return false;
}

// The lowest provider row among the markers that stand in their forms in `text`; the search ends
// at the first marker of the first row.
std::optional<std::size_t> lowest_provider_row(std::string_view text) {
    std::optional<std::size_t> lowest;
    LineContent lines(text);
    find_marker(text, [&](const Marker& marker, std::size_t start, std::size_t end) {
        if (marker.provider == kNoProvider || (lowest && *lowest <= static_cast<std::size_t>(marker.provider))) {
            return false;
        }
        if (stands_in_form(text, marker.provider_form, start, end, lines)) {
            lowest = static_cast<std::size_t>(marker.provider);
        }
        return lowest == 0u;
    });
    return lowest;
}

}  // namespace

bool holds_ci_marker(std::string_view text) {
    for (std::size_t line = 0; line < text.size();) {
        if (line_claims(text, line)) return true;
        const void* const line_feed = std::memchr(text.data() + line, '\n', text.size() - line);
        if (line_feed == nullptr) break;
        line = static_cast<std::size_t>(static_cast<const char*>(line_feed) - text.data()) + 1;
    }
    return false;
}

bool is_error_workflow_command(std::string_view line) noexcept {
    constexpr std::string_view kCommand = "::error";
    return starts_with_ignore_ascii_case(line, kCommand) && completes_workflow_command(line.substr(kCommand.size()));
}

std::span<const std::string_view> ci_marker_literals() noexcept { return kClaimLiterals; }

std::string_view detect_provider(std::string_view text) {
    const DiagSpan span{kTarget, "detect_provider", DiagLevel::Trace};
    const std::optional<std::size_t> row = lowest_provider_row(text);
    return row ? kProviders[*row] : std::string_view("ci");
}

}  // namespace brevora
