#include "plugins/ci_log_plugin/ci_runner_lines.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>

#include "core/utils/numbers.hpp"
#include "core/utils/unicode.hpp"
#include "plugins/ci_log_plugin/ci_envelope.hpp"

namespace brevora {

namespace {

using Kind = RunnerLineKind;
using Family = FrameFamily;

// Every runner line holds one of them.
constexpr std::string_view kLiterals[] = {
    "::group::",
    "::endgroup::",
    "::error",
    "::warning",
    "::notice",
    "::debug",
    "::add-mask",
    "##[",
    "##teamcity[",
    "section_start:",
    "section_end:",
    "travis_fold:",
    "travis_time:",
    "[Pipeline] ",
    "[ZOZO-CI] ",
    "[ci] step:",
    "Running with gitlab-runner ",
    "Current runner version: '",
    "CircleCI received exit code ",
    "Job succeeded",
    "ERROR: Job failed",
    "ERROR: script returned exit code ",
    "Process completed with exit code ",
    "Exited with code exit status ",
    "Finished: ",
    "The operation was canceled.",
    "The command \"",
    "Done. Your build exited with ",
    "buildkite-agent",
};

// The workflow commands that a step prints to annotate its log.
constexpr std::string_view kWorkflowCommands[] = {"error", "warning", "notice", "debug", "add-mask"};
// The log commands of the runners' "##[name]" form.
constexpr std::string_view kLogCommands[] = {"error", "warning", "command", "debug", "info", "notice"};
constexpr std::string_view kJenkinsResults[] = {"SUCCESS", "FAILURE", "UNSTABLE", "ABORTED", "NOT_BUILT"};

constexpr RunnerLine line_of(Kind kind) noexcept { return RunnerLine{kind, Family::None, {}}; }
constexpr RunnerLine frame_line(Kind kind, Family family, std::string_view key = {}) noexcept {
    return RunnerLine{kind, family, key};
}

// The length of the terminal sequences ("\x1b[0K", "\x1b[32;1m") that `text` begins with.
std::size_t terminal_sequences_length(std::string_view text) noexcept {
    std::size_t at = 0;
    while (at + 2 < text.size() && text[at] == '\x1b' && text[at + 1] == '[') {
        std::size_t end = at + 2;
        while (end < text.size() && text[end] >= 0x20 && text[end] <= 0x3f) ++end;
        if (end == text.size() || text[end] < 0x40 || text[end] > 0x7e) break;
        at = end + 1;
    }
    return at;
}

// The length of a bracketed time stamp and its blank at the start of `head`, as a CI server's
// time stamper writes it ("[2024-05-01T10:00:00.123Z] "); 0 when there is none.
std::size_t bracketed_stamp_length(std::string_view head) noexcept {
    if (head.size() < 6 || head.front() != '[' || head[5] != '-') return 0;
    if (!std::all_of(head.begin() + 1, head.begin() + 5, is_ascii_digit)) return 0;
    const std::size_t close = head.find(']');
    return close != std::string_view::npos && head.substr(close + 1).starts_with(' ') ? close + 2 : 0;
}

// A terminal sequence at the end of a line is at most this long.
constexpr std::size_t kLongestEndingSequence = 16;

// The line's content: behind what a runner puts in front of it, without the carriage return,
// blanks and terminal sequences at its end.
std::string_view line_content(std::string_view line) noexcept {
    line.remove_prefix(runner_prefix_length(line));
    for (;;) {
        line = trim_end_any(line, " \t\r");
        const std::size_t tail = std::min(line.size(), kLongestEndingSequence);
        const std::size_t escape = line.substr(line.size() - tail).rfind('\x1b');
        if (escape == std::string_view::npos) return line;
        const std::size_t at = line.size() - tail + escape;
        if (terminal_sequences_length(line.substr(at)) != line.size() - at) return line;
        line = line.substr(0, at);
    }
}

// The text after `prefix`; none when `text` does not begin with it.
std::optional<std::string_view> after(std::string_view text, std::string_view prefix) noexcept {
    if (!text.starts_with(prefix)) return std::nullopt;
    return text.substr(prefix.size());
}

// Whether `rest` is digits, then `end`, and nothing more.
bool is_code_then(std::string_view rest, std::string_view end) noexcept {
    const std::size_t digits = count_digits(rest);
    return digits > 0 && rest.substr(digits) == end;
}

// A name that pairs a frame's lines: the text up to the first of `stops`, when not empty.
std::string_view name_up_to(std::string_view rest, std::string_view stops) noexcept {
    return rest.substr(0, rest.find_first_of(stops));
}

// The value of a TeamCity attribute `key='value'`, as a view; empty when absent.
std::string_view service_value(std::string_view message, std::string_view key_quote) noexcept {
    const std::size_t at = message.find(key_quote);
    if (at == std::string_view::npos) return {};
    const std::string_view rest = message.substr(at + key_quote.size());
    return rest.substr(0, rest.find('\''));
}

// "::group::", "::endgroup::", and the workflow commands "::name::" and "::name attributes::".
RunnerLine workflow_command(std::string_view t) noexcept {
    if (t.starts_with("::group::")) return frame_line(Kind::Opening, Family::GithubGroup);
    if (t == "::endgroup::") return frame_line(Kind::Closing, Family::GithubGroup);
    for (const std::string_view command : kWorkflowCommands) {
        const std::string_view rest = t.substr(2);
        if (!rest.starts_with(command)) continue;
        const std::string_view tail = rest.substr(command.size());
        if (tail.starts_with("::")) return line_of(Kind::Annotation);
        if (!tail.starts_with(' ')) continue;
        const std::size_t colon = tail.find(':');
        if (colon != std::string_view::npos && tail.substr(colon).starts_with("::")) return line_of(Kind::Annotation);
    }
    return {};
}

// TeamCity's service messages, "##teamcity[name ...]", some of which open and close blocks.
RunnerLine service_message(std::string_view message) noexcept {
    if (!message.ends_with(']')) return {};
    const std::size_t name_end = message.find_first_of(" ']");
    const std::string_view name = message.substr(0, name_end);
    if (name.empty() || !std::all_of(name.begin(), name.end(), is_ascii_alpha)) return {};
    constexpr struct {
        std::string_view message;
        Kind kind;
        std::string_view key;
    } kBlocks[] = {
        {"blockOpened", Kind::Opening, "name='"},        {"blockClosed", Kind::Closing, "name='"},
        {"compilationStarted", Kind::Opening, "compiler='"}, {"compilationFinished", Kind::Closing, "compiler='"},
        {"testSuiteStarted", Kind::Opening, "name='"},   {"testSuiteFinished", Kind::Closing, "name='"},
    };
    for (const auto& block : kBlocks) {
        if (name == block.message) return frame_line(block.kind, Family::TeamcityBlock, service_value(message, block.key));
    }
    return line_of(Kind::ServiceMessage);
}

// "##[group]", "##[endgroup]", Azure's sections and log commands, and TeamCity's messages.
RunnerLine hash_command(std::string_view t) noexcept {
    if (const auto message = after(t, "##teamcity[")) return service_message(*message);
    const std::optional<std::string_view> rest = after(t, "##[");
    if (!rest) return {};
    if (rest->starts_with("group]")) return frame_line(Kind::Opening, Family::GithubGroup);
    if (rest->starts_with("endgroup]")) return frame_line(Kind::Closing, Family::GithubGroup);
    if (const auto section = after(*rest, "section]")) {
        if (const auto name = after(*section, "Starting: ")) {
            return frame_line(Kind::Opening, Family::AzureSection, trim(*name));
        }
        if (const auto name = after(*section, "Finishing: ")) {
            return frame_line(Kind::Closing, Family::AzureSection, trim(*name));
        }
        return line_of(Kind::Annotation);
    }
    for (const std::string_view command : kLogCommands) {
        if (rest->starts_with(command) && rest->substr(command.size()).starts_with(']')) {
            return line_of(Kind::Annotation);
        }
    }
    return {};
}

// GitLab's "section_start:<time>:<name>..." and "section_end:<time>:<name>...".
RunnerLine gitlab_section(std::string_view t) noexcept {
    for (const auto& [marker, kind] : {std::pair{std::string_view("section_start:"), Kind::Opening},
                                       std::pair{std::string_view("section_end:"), Kind::Closing}}) {
        const std::optional<std::string_view> rest = after(t, marker);
        if (!rest) continue;
        const std::size_t digits = count_digits(*rest);
        if (digits == 0 || !rest->substr(digits).starts_with(':')) return {};
        const std::string_view name = name_up_to(rest->substr(digits + 1), "[\r\x1b \t");
        return name.empty() ? RunnerLine{} : frame_line(kind, Family::GitlabSection, name);
    }
    return {};
}

// Travis' folds ("travis_fold:start:<name>") and timers ("travis_time:start:<id>").
RunnerLine travis_marker(std::string_view t) noexcept {
    constexpr struct {
        std::string_view marker;
        Kind kind;
        Family family;
    } kMarkers[] = {
        {"travis_fold:start:", Kind::Opening, Family::TravisFold},
        {"travis_fold:end:", Kind::Closing, Family::TravisFold},
        {"travis_time:start:", Kind::Opening, Family::TravisTime},
        {"travis_time:end:", Kind::Closing, Family::TravisTime},
    };
    for (const auto& marker : kMarkers) {
        if (const auto rest = after(t, marker.marker)) {
            const std::string_view key = name_up_to(*rest, ": \t\r");
            return key.empty() ? RunnerLine{} : frame_line(marker.kind, marker.family, key);
        }
    }
    return {};
}

constexpr bool is_step_word(std::string_view word) noexcept {
    return !word.empty() && is_ascii_alpha(word.front()) && std::all_of(word.begin(), word.end(), is_ascii_word_byte);
}

// What Jenkins writes behind "[Pipeline] ": a brace, "// stage", "Start of Pipeline", or a step
// word with an optional label in parentheses.
RunnerLine jenkins_step(std::string_view rest) noexcept {
    if (rest == "{" || (rest.starts_with("{ (") && rest.ends_with(')'))) {
        return frame_line(Kind::Opening, Family::JenkinsBlock);
    }
    if (rest == "}") return frame_line(Kind::Closing, Family::JenkinsBlock);
    if (rest == "Start of Pipeline" || rest == "End of Pipeline") return line_of(Kind::PipelineStep);
    if (const auto closed = after(rest, "// ")) return is_step_word(*closed) ? line_of(Kind::PipelineStep) : RunnerLine{};
    const std::size_t label = rest.find(" (");
    const bool labelled = label != std::string_view::npos && rest.ends_with(')');
    return is_step_word(labelled ? rest.substr(0, label) : rest) ? line_of(Kind::PipelineStep) : RunnerLine{};
}

RunnerLine bracketed(std::string_view t) noexcept {
    if (const auto rest = after(t, "[Pipeline] ")) return jenkins_step(*rest);
    if (t.size() > 10 && t.starts_with("[ZOZO-CI] ")) return line_of(Kind::CustomRunner);
    if (t.starts_with("[ci] step:")) return line_of(Kind::CustomRunner);
    return {};
}

// A line that is `prefix`, then an exit code, then `end`.
bool is_exit_code_line(std::string_view t, std::string_view prefix, std::string_view end) noexcept {
    const std::optional<std::string_view> rest = after(t, prefix);
    return rest && is_code_then(*rest, end);
}

// A line that is `prefix`, then a version number.
bool is_version_line(std::string_view t, std::string_view prefix) noexcept {
    const std::optional<std::string_view> rest = after(t, prefix);
    return rest && !rest->empty() && is_ascii_digit(rest->front());
}

// Travis' report of a command: 'The command "make" exited with 2.'
bool is_travis_command_line(std::string_view t) noexcept {
    constexpr std::string_view kExited = "\" exited with ";
    const std::optional<std::string_view> command = after(t, "The command \"");
    if (!command) return false;
    const std::size_t at = command->rfind(kExited);
    return at != std::string_view::npos && is_code_then(command->substr(at + kExited.size()), ".");
}

// The runners' words on the job and their banners, told apart by their first letter.
bool is_job_line(std::string_view t) noexcept {
    switch (t.front()) {
        case 'C':
            return is_exit_code_line(t, "CircleCI received exit code ", "") ||
                   is_version_line(t, "Current runner version: '");
        case 'D': return is_exit_code_line(t, "Done. Your build exited with ", ".");
        case 'E':
            return t.starts_with("ERROR: Job failed: ") || t.starts_with("ERROR: Job failed (") ||
                   is_exit_code_line(t, "ERROR: script returned exit code ", "") ||
                   is_exit_code_line(t, "Error: Process completed with exit code ", ".") ||
                   is_exit_code_line(t, "Exited with code exit status ", "");
        case 'F': {
            const std::optional<std::string_view> result = after(t, "Finished: ");
            return result && std::find(std::begin(kJenkinsResults), std::end(kJenkinsResults), *result) !=
                                 std::end(kJenkinsResults);
        }
        case 'J': return t == "Job succeeded";
        case 'P': return is_exit_code_line(t, "Process completed with exit code ", ".");
        case 'R': return is_version_line(t, "Running with gitlab-runner ");
        case 'T': return t == "The operation was canceled." || is_travis_command_line(t);
        default: return false;
    }
}

// The kind of a job line: the banners apart from the verdicts.
RunnerLine job_line(std::string_view t) noexcept {
    if (!is_job_line(t)) return {};
    return line_of(t.front() == 'R' || t.starts_with("Cu") ? Kind::Banner : Kind::Verdict);
}

// "buildkite-agent" as the line's command: its first word, or behind a "$", "%" or "+" prompt and
// one blank or tab. A "# " opens a comment.
RunnerLine agent_command(std::string_view t) noexcept {
    constexpr std::string_view kAgent = "buildkite-agent";
    std::string_view command = t;
    if (t.front() != 'b') command = is_blank_or_tab(t[1]) ? t.substr(2) : std::string_view{};
    const bool word = command.starts_with(kAgent) &&
                      (command.size() == kAgent.size() || is_blank_or_tab(command[kAgent.size()]));
    return word ? line_of(Kind::AgentCommand) : RunnerLine{};
}

// How the contents of runner lines open, up to kOpeningBytes bytes each: a line whose content opens
// otherwise is passed over by table look-ups, without a comparison.
constexpr std::string_view kOpenings[] = {
    "::group::",  "::endgroup", "::error",    "::warning",  "::notice",   "::debug",    "::add-mask", "##[",
    "##teamcity", "section_st", "section_en", "travis_fol", "travis_tim", "[Pipeline]", "[ZOZO-CI] ", "[ci] step:",
    "Running wi", "Current ru", "CircleCI r", "Job succee", "ERROR: Job", "ERROR: scr", "Process co", "Error: Pro",
    "Exited wit", "Finished: ", "The operat", "The comman", "Done. Your", "buildkite-", "$ buildkit", "$\tbuildkit",
    "% buildkit", "%\tbuildkit", "+ buildkit", "+\tbuildkit",
};
constexpr std::size_t kOpeningBytes = 10;
static_assert(std::size(kOpenings) <= 64);

// Per position, per byte, the openings that the byte continues there, one bit each; an opening
// shorter than the position takes any byte.
constexpr auto kOpeningTables = [] {
    std::array<std::array<std::uint64_t, 256>, kOpeningBytes> tables{};
    for (std::size_t i = 0; i < std::size(kOpenings); ++i) {
        const std::string_view opening = kOpenings[i];
        for (std::size_t position = 0; position < kOpeningBytes; ++position) {
            for (std::size_t byte = 0; byte < 256; ++byte) {
                if (position >= opening.size() || static_cast<unsigned char>(opening[position]) == byte) {
                    tables[position][byte] |= std::uint64_t{1} << i;
                }
            }
        }
    }
    return tables;
}();

// What the first byte of a line may open, one bit each.
enum LineOpening : std::uint8_t {
    kRunnerLine = 1,  // the content of a runner line (the first byte of one of kOpenings)
    kPrefix = 2,      // what a runner puts in front of a line: a digit of a time stamp, the "[" of a
                      // bracketed one, the escape of a terminal sequence
};
constexpr auto kLineOpenings = [] {
    std::array<std::uint8_t, 256> opens{};
    for (const std::string_view opening : kOpenings) opens[static_cast<unsigned char>(opening.front())] |= kRunnerLine;
    for (char c = '0'; c <= '9'; ++c) opens[static_cast<unsigned char>(c)] |= kPrefix;
    opens[static_cast<unsigned char>('[')] |= kPrefix;
    opens[0x1b] |= kPrefix;
    return opens;
}();

// Whether the content of the line, behind what a runner puts in front of it, opens as a runner
// line can (kOpenings). Most lines are passed over by the look-up of their first byte; inlined
// into the scans of whole texts, which call it for every line.
[[gnu::always_inline]] inline bool may_be_runner_line(std::string_view line) noexcept {
    if (line.empty()) return false;
    const std::uint8_t opening = kLineOpenings[static_cast<unsigned char>(line.front())];
    if (opening == 0) return false;
    if ((opening & kPrefix) != 0 && (line.front() != '[' || (line.size() > 1 && is_ascii_digit(line[1])))) {
        line.remove_prefix(runner_prefix_length(line));
    }
    const auto at = [&](std::size_t position) {
        return position < line.size() ? static_cast<unsigned char>(line[position]) : 0;
    };
    // Most lines are told apart by their first four bytes and their ninth (which parts "The comman"
    // from a sentence opening "The commi"): those are looked up without a branch.
    std::uint64_t openings = kOpeningTables[0][at(0)] & kOpeningTables[1][at(1)] & kOpeningTables[2][at(2)] &
                             kOpeningTables[3][at(3)] & kOpeningTables[8][at(8)];
    for (const std::size_t position : {4, 5, 6, 7, 9}) {
        if (openings == 0) return false;
        openings &= kOpeningTables[position][at(position)];
    }
    return openings != 0;
}

// Whether `text` holds a byte that is no ASCII white space.
bool holds_non_blank(std::string_view text) noexcept {
    return std::any_of(text.begin(), text.end(), [](char c) { return !is_ascii_white_space(c); });
}

// The number of pieces between line feeds of a text (lf_pieces) that are not blank.
std::size_t non_blank_lines(const LineRange& text_pieces) noexcept {
    std::size_t count = 0;
    for (const std::string_view piece : text_pieces) count += holds_non_blank(piece) ? 1 : 0;
    return count;
}

// What a runner puts in front of a line ends within this many bytes.
constexpr std::size_t kPrefixReach = 64;

constexpr std::size_t kLeastRunnerLines = 3;
constexpr std::size_t kLeastKinds = 2;
constexpr std::size_t kShareDivisor = 4;  // runner lines in a quarter of the non-blank lines

}  // namespace

std::size_t runner_prefix_length(std::string_view line) noexcept {
    line = line.substr(0, kPrefixReach);
    std::size_t at = terminal_sequences_length(line);
    at += std::max(ci_stamp_length(line.substr(at)), bracketed_stamp_length(line.substr(at)));
    return at + terminal_sequences_length(line.substr(at));
}

RunnerLine read_runner_line(std::string_view line) noexcept {
    if (!may_be_runner_line(line)) return {};
    const std::string_view t = line_content(line);
    if (t.size() < 2) return {};
    switch (t.front()) {
        case ':': return workflow_command(t);
        case '#': return hash_command(t);
        case 's': return gitlab_section(t);
        case 't': return travis_marker(t);
        case '[': return bracketed(t);
        case 'C':
        case 'D':
        case 'E':
        case 'F':
        case 'J':
        case 'P':
        case 'R':
        case 'T': return job_line(t);
        case 'b':
        case '$':
        case '%':
        case '+': return agent_command(t);
        default: return {};
    }
}

bool holds_ci_run(std::string_view text) { return holds_ci_run(text, lf_pieces(text)); }

bool holds_ci_run(std::string_view text, const LineRange& text_pieces) {
    std::size_t runner_lines = 0;
    std::uint32_t kinds = 0;
    for (const std::string_view line : text_pieces) {
        // The empty piece after a final line feed is no line.
        if (static_cast<std::size_t>(line.data() - text.data()) == text.size()) break;
        // The look-up of the line's first bytes passes over most lines before any call.
        if (const RunnerLine runner = may_be_runner_line(line) ? read_runner_line(line) : RunnerLine{}) {
            ++runner_lines;
            kinds |= std::uint32_t{1} << static_cast<unsigned>(runner.kind);
            if (runner_lines >= kLeastRunnerLines && std::popcount(kinds) >= static_cast<int>(kLeastKinds)) return true;
        }
    }
    return runner_lines >= kLeastRunnerLines && runner_lines * kShareDivisor >= non_blank_lines(text_pieces);
}

std::span<const std::string_view> runner_line_literals() noexcept { return kLiterals; }

}  // namespace brevora
