#include "plugins/gcc_log_plugin/gcc_log_patterns.hpp"

#include <array>

namespace brevora {

namespace {

constinit const LazyRegex kMakeDir{
    R"((?:^|\]\s*)make\[(?P<lv>\d+)\]: (?:Entering|Leaving) directory '(?P<dir>.*)')"};
constinit const LazyRegex kDiagnostic{
    R"((?:^|\]\s*)(?P<file>(?:[A-Za-z]:\\?)?[^:\n\[\]]+):(?P<line>\d+):(?P<col>\d+):\s*(?P<lvl>error|warning|note|fatal error): (?P<msg>.*)$)"};
constinit const LazyRegex kNinjaStep{R"(^\[(?P<step>\d+/\d+)\]\s+(?P<msg>.+)$)"};

constexpr std::array<std::string_view, 3> kSeverityWords = {"error", "warning", "note"};

}  // namespace

const Regex& make_dir_regex() { return *kMakeDir; }
const Regex& diagnostic_regex() { return *kDiagnostic; }
const Regex& ninja_step_regex() { return *kNinjaStep; }

std::size_t find_after_common_byte(std::string_view text, std::string_view part) noexcept {
    const std::string_view rest = part.substr(1);
    for (std::size_t at = text.find(rest, 1); at != std::string_view::npos; at = text.find(rest, at + 1)) {
        if (text[at - 1] == part.front()) return at - 1;
    }
    return std::string_view::npos;
}

bool has_gcc_severity(std::string_view text) noexcept {
    // Every word ends in a colon ("fatal error:" in "error:"), and colons are rare in other text.
    for (std::size_t colon = text.find(':'); colon != std::string_view::npos; colon = text.find(':', colon + 1)) {
        if (severity_word_before(text, colon) > 0) return true;
    }
    return false;
}

std::size_t severity_word_before(std::string_view text, std::size_t colon) noexcept {
    // The last letter of the words tells most colons apart: a time's colons follow digits.
    if (colon == 0 || (text[colon - 1] != 'r' && text[colon - 1] != 'g' && text[colon - 1] != 'e')) return 0;
    const std::string_view before = text.substr(0, colon);
    for (const std::string_view word : kSeverityWords) {
        if (before.ends_with(word)) return word.size();
    }
    return 0;
}

}  // namespace brevora
