#include "plugins/ci_log_plugin/ci_step_recognition.hpp"

#include <array>

#include "core/utils/text_pieces.hpp"
#include "core/utils/text_utils.hpp"
#include "core/utils/unicode.hpp"
#include "core/utils/utf8.hpp"
#include "plugins/infra_tools_common/infra_tools_common.hpp"

namespace brevora {

namespace {

constexpr std::size_t kMaxNameChars = 64;
constexpr std::size_t kKeptNameChars = 61;
// A "Run " line of this many bytes or more is output, not a step header.
constexpr std::size_t kRunHeaderLimit = 120;

// go test's verdict on one test ("--- FAIL: TestAdd (0.00s)"), which opens no group: the line
// stays with the test output it belongs to.
bool is_go_test_result_line(std::string_view t) {
    return t.starts_with("--- FAIL: ") || t.starts_with("--- PASS: ") || t.starts_with("--- SKIP: ");
}

constexpr bool is_name_edge(char c) noexcept {
    return c == '"' || c == '\'' || c == '(' || c == ')' || c == ':' || c == '[' || c == ']';
}

// The text after the first occurrence of `marker`; none when it does not occur.
std::optional<std::string_view> after_first(std::string_view text, std::string_view marker) {
    const std::size_t at = text.find(marker);
    if (at == std::string_view::npos) return std::nullopt;
    return text.substr(at + marker.size());
}

// GitLab "section_start:<time>:<name>[options]<header>": the header, else the section name. The
// header is what the line shows: the text after the carriage return with which the runner hides
// the marker ("...<name>\r\e[0K<header>"), with or without options. A marker alone on its line
// (its carriage return read as a line end, the header on the next line) is read as the marker
// with an empty header. None when there is no header and the line has fewer than three
// ":"-pieces.
std::optional<std::string> gitlab_section_name(std::string_view t) {
    const std::size_t close = t.find(']');
    std::string_view candidate = close == std::string_view::npos ? t : t.substr(close + 1);
    const std::size_t cr = candidate.rfind('\r');
    if (cr != std::string_view::npos) {
        candidate.remove_prefix(cr + 1);
    } else if (close == std::string_view::npos) {
        candidate = {};
    }
    candidate = trim(candidate);
    if (!candidate.empty()) return clean_step_name(candidate);
    // The third ":"-piece, up to its first "[".
    const std::size_t first = t.find(':');
    const std::size_t second = t.find(':', first + 1);
    if (second == std::string_view::npos) return std::nullopt;
    std::string_view name = t.substr(second + 1);
    name = name.substr(0, name.find(':'));
    return clean_step_name(name.substr(0, name.find('[')));
}

std::optional<std::string> teamcity_compile_name(std::string_view t) {
    if (const std::optional<std::string> compiler = extract_service_value(t, "compiler")) {
        return clean_step_name("compile " + *compiler);
    }
    return std::string("compile");
}

}  // namespace

std::optional<std::string> parse_step_name(std::string_view line) {
    const std::string_view t = trim(line);
    const std::size_t n = t.size();
    if (n >= 9 && t.starts_with("::group::")) return clean_step_name(t.substr(9));
    if (n >= 9 && t.starts_with("##[group]")) return clean_step_name(t.substr(9));
    if (t.starts_with("##[section]Starting:")) return clean_step_name(t.substr(20));
    if (t.starts_with("##[section]")) return clean_step_name(t.substr(11));
    if (n >= 4 && t.starts_with("--- ") && !is_go_test_result_line(t)) return clean_step_name(t.substr(4));
    if (t.starts_with("+++ ")) return clean_step_name(t.substr(4));
    if (t.starts_with("[Pipeline] { (")) return clean_step_name(trim_end_repeats(t.substr(14), ")"));
    if (t.starts_with("section_start:")) {
        if (std::optional<std::string> name = gitlab_section_name(t)) return name;
    }
    if (t.starts_with("##teamcity[blockOpened")) {
        if (const std::optional<std::string> name = extract_service_value(t, "name")) return clean_step_name(*name);
    }
    if (t.starts_with("##teamcity[compilationStarted")) return teamcity_compile_name(t);
    if (t.starts_with("travis_fold:start:")) return clean_step_name(t.substr(18));
    for (const std::string_view marker : {"### Step:", "[ci] step:", "[ZOZO-CI] STEP "}) {
        if (const std::optional<std::string_view> rest = after_first(t, marker)) return clean_step_name(*rest);
    }
    if (n >= 5 && t.starts_with(">>> [")) {
        const std::string_view rest = t.substr(5);
        if (const std::size_t close = rest.find(']'); close != std::string_view::npos) {
            return clean_step_name(rest.substr(0, close));
        }
    }
    if (n < kRunHeaderLimit && t.starts_with("Run ")) return clean_step_name(trim_start_repeats(t, "Run "));
    return std::nullopt;
}

std::string clean_step_name(std::string_view raw) {
    const std::string collapsed = collapse_blank_runs(raw);
    std::string_view name = collapsed;
    while (!name.empty() && is_name_edge(name.front())) name.remove_prefix(1);
    while (!name.empty() && is_name_edge(name.back())) name.remove_suffix(1);
    if (name.empty()) return "step";
    return truncate_ci_text(name);
}

bool is_ci_group_end_line(std::string_view line) {
    static constexpr std::array<std::string_view, 6> kEndPrefixes = {
        "section_end:",     "##teamcity[blockClosed", "##teamcity[compilationFinished",
        "travis_fold:end:", "##[endgroup]",           "##[section]Finishing:",
    };
    const std::string_view t = trim(line);
    return t == "::endgroup::" || t == "[Pipeline] }" || starts_with_any(t, kEndPrefixes);
}

std::string truncate_ci_text(std::string_view text) {
    if (char_count(text) <= kMaxNameChars) return std::string(text);
    std::string out(first_chars(text, kKeptNameChars));
    out += "...";
    return out;
}

std::optional<std::string> extract_service_value(std::string_view text, std::string_view key) {
    std::string needle(key);
    needle += "='";
    const std::optional<std::string_view> rest = after_first(text, needle);
    if (!rest) return std::nullopt;
    const std::size_t close = rest->find('\'');
    if (close == std::string_view::npos) return std::nullopt;
    return std::string(rest->substr(0, close));
}

}  // namespace brevora
