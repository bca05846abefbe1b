#include "plugins/gcc_log_plugin/gcc_log_detection.hpp"

#include <algorithm>
#include <array>
#include <span>
#include <vector>

#include "core/text_slicer/slice_lines.hpp"
#include "core/utils/diagnostics.hpp"
#include "core/utils/literal_matcher.hpp"
#include "core/utils/numbers.hpp"
#include "core/utils/regex.hpp"
#include "core/utils/text_utils.hpp"
#include "core/utils/unicode.hpp"
#include "plugins/gcc_log_plugin/binutils_block.hpp"
#include "plugins/gcc_log_plugin/gcc_log_patterns.hpp"

namespace brevora {

namespace {

constexpr std::string_view kTarget = "brevora::plugins::gcc_log_plugin::methods";

constexpr float kThreshold = 0.3f;
constexpr float kCap = 1.0f;

constinit const LazyRegex kProgress{R"((?:^|\]\s*)\[\s*\d+%\s*\])"};

constexpr std::array<std::string_view, 9> kCmakeCtestWords = {
    "Configuring done",       "Generating done",        "Build files have been written to:",
    "CMake Error",            "Configuring incomplete", "CMake Generate step failed",
    "The following tests FAILED:", "Errors while running CTest", "Test #",
};

// Whether a word of two bytes or more opens the text, its second byte compared first.
bool opens_with(std::string_view text, std::string_view word) noexcept {
    return text.size() >= word.size() && text[1] == word[1] && text.starts_with(word);
}

// Whether the text holds any of the words (two bytes or more each). Each place of a first byte
// is looked at once for all the words that begin with it: a search stops at every place of its
// word's first byte, and several words here begin with one common letter.
bool contains_any(std::string_view text, std::span<const std::string_view> words) {
    for (auto word = words.begin(); word != words.end(); ++word) {
        const char first = word->front();
        const auto same_first = [first](std::string_view other) { return other.front() == first; };
        if (std::any_of(words.begin(), word, same_first)) continue;  // looked for with an earlier word
        for (std::size_t at = text.find(first); at != std::string_view::npos; at = text.find(first, at + 1)) {
            const std::string_view rest = text.substr(at);
            for (auto w = word; w != words.end(); ++w) {
                if (same_first(*w) && opens_with(rest, *w)) return true;
            }
        }
    }
    return false;
}

// The sum of the weights, added in a fixed order. Every weight is positive, so once the sum
// reaches the cap no later weight can change the answer.
class Score {
public:
    void add(bool applies, float weight) {
        if (applies) sum_ += weight;
    }
    // Adds `weight` once per counted line.
    void add_each(std::size_t count, float weight) {
        for (std::size_t i = 0; i < count && !capped(); ++i) sum_ += weight;
    }
    bool capped() const { return sum_ >= kCap; }
    std::pair<bool, float> result() const { return {sum_ > kThreshold, std::min(sum_, kCap)}; }

private:
    float sum_ = 0.0f;
};

constexpr std::array<std::string_view, 2> kCompilerNames = {"gcc", "g++"};

bool has_compiler_name(std::string_view text) { return contains_any(text, kCompilerNames); }

bool has_make_directory_line(std::string_view text) {
    return contains(text, "make[") && make_dir_regex().is_match(text);
}

// Whether some "%" stands as in a progress marker: after a digit and before white space and "]".
// A byte beyond ASCII may belong to a digit or a white space character the pattern takes, so it
// is let through on both sides.
bool may_hold_progress_marker(std::string_view text) noexcept {
    const auto beyond_ascii = [](char c) { return static_cast<unsigned char>(c) >= 0x80; };
    for (std::size_t percent = text.find('%'); percent != std::string_view::npos; percent = text.find('%', percent + 1)) {
        if (percent == 0 || !(is_ascii_digit(text[percent - 1]) || beyond_ascii(text[percent - 1]))) continue;
        std::size_t after = percent + 1;
        while (after < text.size() && (is_ascii_white_space(text[after]) || beyond_ascii(text[after]))) ++after;
        if (after < text.size() && text[after] == ']') return true;
    }
    return false;
}


// "] Building CXX object", "] Building C object" or "] Linking CXX", found from their rare "]".
bool has_cmake_build_step(std::string_view text) {
    for (std::size_t close = text.find(']'); close != std::string_view::npos; close = text.find(']', close + 1)) {
        const std::string_view after = text.substr(close + 1);
        if (after.starts_with(" Building CXX object") || after.starts_with(" Building C object") ||
            after.starts_with(" Linking CXX")) {
            return true;
        }
    }
    return false;
}

// The keyword tests, each one bit of a set.
enum KeywordTest : unsigned {
    kCompilerTest,
    kMakeDirectoryTest,
    kBuildStepTest,
    kSeverityTest,
    kCmakeCtestTest,
    kSymbolTableTest,
    kRelocationTypeTest,
};

struct KeywordPart {
    std::string_view part;
    KeywordTest test;
};

// A part of every keyword a test looks for, chosen so that its first two bytes are rare in text:
// "e[" of "make["; "CXX" and "C object" of the build steps; "r:", "g:" and "e:", the last letter of
// each severity word and its colon ("error" and "notice" are common words of other logs, a letter
// before a colon much less so); "guring " of both "Configuring" words, "CMake" of both CMake words,
// "FAILED:" and "CTest" of the CTest words. A text that holds no part of a test's keywords holds
// none of them, and the test fails on it. The object listings' "SYMBOL TABLE:" and the "R_" of a
// relocation type are whole words here: the pass tells whether the text holds them.
constexpr std::array<KeywordPart, 17> kKeywordParts = {{
    {"gcc", kCompilerTest},        {"g++", kCompilerTest},       {"e[", kMakeDirectoryTest},
    {"CXX", kBuildStepTest},       {"C object", kBuildStepTest}, {"r:", kSeverityTest},
    {"g:", kSeverityTest},         {"e:", kSeverityTest},        {"guring ", kCmakeCtestTest},
    {"Generating done", kCmakeCtestTest}, {"Build files", kCmakeCtestTest}, {"CMake", kCmakeCtestTest},
    {"FAILED:", kCmakeCtestTest},  {"CTest", kCmakeCtestTest},   {"Test #", kCmakeCtestTest},
    {"SYMBOL TABLE:", kSymbolTableTest}, {"R_", kRelocationTypeTest},
}};

const LiteralMatcher& keyword_parts() {
    static const LiteralMatcher matcher = [] {
        std::vector<std::string_view> parts;
        for (const KeywordPart& part : kKeywordParts) parts.push_back(part.part);
        return LiteralMatcher(parts);
    }();
    return matcher;
}

// Programs that write their own messages with a severity word: the compiler drivers and their
// passes, the linkers, make and Ninja.
constexpr std::array<std::string_view, 20> kBuildTools = {
    "gcc",   "g++",    "cc",    "c++",     "cpp",    "cc1",   "cc1plus", "collect2", "lto1",   "lto-wrapper",
    "ld",    "ld.bfd", "ld.gold", "ld.lld", "lld",   "clang", "clang++", "make",     "gmake",  "ninja",
};

// The name without a make level ("make[2]") and a version ("gcc-12", "clang-17").
std::string_view without_level_and_version(std::string_view name) noexcept {
    if (const std::size_t open = name.find('['); open != std::string_view::npos && name.ends_with(']') &&
                                                  is_ascii_number(name.substr(open + 1, name.size() - open - 2))) {
        name = name.substr(0, open);
    }
    const std::size_t dash = name.rfind('-');
    if (dash != std::string_view::npos && dash + 1 < name.size() && is_ascii_digit(name[dash + 1]) &&
        std::all_of(name.begin() + static_cast<std::ptrdiff_t>(dash) + 1, name.end(),
                    [](char c) { return is_ascii_digit(c) || c == '.'; })) {
        name = name.substr(0, dash);
    }
    return name;
}

// "collect2", "/usr/bin/ld", "make[1]", "g++-12", "x86_64-linux-gnu-gcc": a build tool, by the
// last part of its path, with a target's prefix ("arm-none-eabi-") at most before it.
bool is_build_tool_name(std::string_view word) noexcept {
    const std::string_view name = without_level_and_version(word.substr(word.rfind('/') + 1));
    return is_one_of(name, kBuildTools) ||
           (name.rfind('-') != std::string_view::npos && is_one_of(name.substr(name.rfind('-') + 1), kBuildTools));
}

// "src/a.c:12:5", "a.c:12", "C:\src\a.c:3:1": a file with a letter in its name (a time of day
// is none), a line and an optional column.
bool is_diagnostic_place(std::string_view word) noexcept {
    std::size_t colon = word.rfind(':');
    if (colon == std::string_view::npos || !is_ascii_number(word.substr(colon + 1))) return false;
    std::string_view file = word.substr(0, colon);
    if (colon = file.rfind(':'); colon != std::string_view::npos && is_ascii_number(file.substr(colon + 1))) {
        file = file.substr(0, colon);
    }
    const std::size_t drive = file.size() > 2 && file[1] == ':' && is_ascii_alpha(file[0]) ? 2 : 0;
    return file.find(':', drive) == std::string_view::npos &&
           std::any_of(file.begin(), file.end(), [](char c) { return is_ascii_alpha(c); });
}

// Whether the start of a line up to a severity word (`head`, without the "fatal " of
// "fatal error"; it ends in ": ") is one of gcc's forms: white space, one bracketed label
// ("[build] ") at most, then a diagnostic's place or a build tool's name, then ": ".
bool is_gcc_severity_head(std::string_view head) noexcept {
    head = trim_start(head.substr(0, head.size() - 2));
    if (head.starts_with('[')) {
        const std::size_t close = head.find(']');
        if (close == std::string_view::npos) return false;
        head = trim_start(head.substr(close + 1));
    }
    if (head.empty() || std::any_of(head.begin(), head.end(), is_ascii_white_space)) return false;
    return is_diagnostic_place(head) || is_build_tool_name(head);
}

// Told the severity words of a text in its order, whether one stands in one of gcc's line forms.
// A word is judged only when ": " stands right before it (or before its "fatal "), which rules out
// most words of other text at once; a line is then read once.
class SeverityLineJudge {
public:
    explicit SeverityLineJudge(std::string_view text) noexcept : text_(text) {}

    // Takes the severity word, if any, that ends right before the colon at `colon`.
    void take(std::size_t colon) noexcept {
        if (found_) return;
        const std::size_t length = severity_word_before(text_, colon);
        if (length == 0) return;
        std::size_t word = colon - length;
        if (length == 5 && text_.substr(0, word).ends_with("fatal ")) word -= 6;
        if (word < judged_to_ || !text_.substr(0, word).ends_with(": ")) return;
        const std::size_t newline = text_.rfind('\n', word - 1);
        const std::size_t line = newline == std::string_view::npos ? 0 : newline + 1;
        found_ = is_gcc_severity_head(text_.substr(line, word - line));
        judged_to_ = std::min(text_.find('\n', colon), text_.size());
    }
    bool found() const noexcept { return found_; }

private:
    std::string_view text_;
    std::size_t judged_to_ = 0;  // the lines before it have been judged
    bool found_ = false;
};

// The signs found by keyword.
struct KeywordSigns {
    bool compiler = false;
    bool make_dir = false;
    bool cmake_ctest = false;
    bool build_steps = false;
    bool severity_word = false;  // a part of a severity word: the diagnostic pattern may match
    bool severity = false;       // a severity word in one of gcc's line forms
    bool symbol_table = false;   // "SYMBOL TABLE:"
    bool relocation_type = false;  // "R_"
};

// Most texts that are no build log hold few keyword parts: one pass of the matcher finds the tests
// that may pass, where each test alone would stop at every place of its first byte.
KeywordSigns keyword_signs(std::string_view text) {
    unsigned possible = 0;
    SeverityLineJudge severity_lines(text);
    keyword_parts().for_each_occurrence(text, [&](std::size_t pattern, std::size_t end) {
        possible |= 1u << kKeywordParts[pattern].test;
        // Each severity part ends in the colon after its word; a colon after another word is let go.
        if (kKeywordParts[pattern].test == kSeverityTest) severity_lines.take(end - 1);
    });
    const auto may = [possible](KeywordTest test) { return ((possible >> test) & 1u) != 0; };
    return {.compiler = may(kCompilerTest) && has_compiler_name(text),
            .make_dir = may(kMakeDirectoryTest) && has_make_directory_line(text),
            .cmake_ctest = may(kCmakeCtestTest) && contains_any(text, kCmakeCtestWords),
            .build_steps = may(kBuildStepTest) && has_cmake_build_step(text),
            .severity_word = may(kSeverityTest),
            .severity = severity_lines.found(),
            .symbol_table = may(kSymbolTableTest),
            .relocation_type = may(kRelocationTypeTest)};
}

// "[3/10] ...": a digit after the "[" (a byte beyond ASCII may begin one).
bool is_ninja_step(std::string_view text) {
    return text.size() > 1 && text[0] == '[' &&
           (is_ascii_digit(text[1]) || static_cast<unsigned char>(text[1]) >= 0x80) && ninja_step_regex().is_match(text);
}

// The diagnostic pattern ends the text with 'severity: message' on its last line.
bool ends_in_diagnostic(std::string_view text, bool has_severity_word) {
    if (!has_severity_word) return false;
    const std::string_view last_line = text.substr(text.rfind('\n') + 1);
    return (contains(last_line, "error: ") || contains(last_line, "warning: ") || contains(last_line, "note: ")) &&
           diagnostic_regex().is_match(text);
}

// The weight of a longest run of symbol lines: `long_run` from three lines, `pair` for two.
float run_weight(std::size_t run, float long_run, float pair) {
    if (run >= 3) return long_run;
    return run == 2 ? pair : 0.0f;
}

void add_binutils_weights(const Slice& slice, const KeywordSigns& keywords, Score& score) {
    const BinutilsSigns signs = scan_binutils_signs(lines(slice), keywords.relocation_type);
    const float nm = run_weight(signs.nm_symbol_run, 1.0f, 0.35f);
    score.add(nm > 0.0f, nm);
    const float objdump = run_weight(signs.objdump_symbol_run, 1.0f, 0.4f);
    score.add(objdump > 0.0f, objdump);
    score.add(signs.objdump_disasm_block, 0.9f);
    score.add(signs.objdump_reloc_block, 0.9f);
    score.add(keywords.symbol_table, 0.4f);
    score.add(signs.ar_member_block, 0.7f);
    score.add(signs.ar_create_block, 0.7f);
    score.add_each(signs.size_header_lines + signs.section_header_lines, 0.9f);
    if (signs.size_header_lines > 0) score.add_each(signs.size_rows, 0.4f);
}

}  // namespace

bool has_progress_marker(std::string_view text) { return may_hold_progress_marker(text) && kProgress->is_match(text); }

std::pair<bool, float> detect_gcc_log(const Slice& slice) {
    const DiagSpan span{kTarget, "can_handle", DiagLevel::Trace};
    const std::string_view text = slice.text.view();
    const KeywordSigns keywords = keyword_signs(text);
    // Rounding keeps the order of sums and every weight is positive, so when the weights of the
    // cheap tests alone, added in their order, reach the cap, the full sum reaches it as well.
    Score cheap;
    cheap.add(keywords.compiler, 0.8f);
    cheap.add(keywords.make_dir, 0.8f);
    cheap.add(keywords.cmake_ctest, 0.4f);
    cheap.add(keywords.build_steps, 0.5f);
    cheap.add(keywords.severity, 0.5f);
    if (cheap.capped()) return cheap.result();

    Score score;
    score.add(keywords.compiler, 0.8f);
    score.add(keywords.make_dir, 0.8f);
    score.add(has_progress_marker(text), 0.3f);
    score.add(keywords.cmake_ctest, 0.4f);
    score.add(is_ninja_step(text), 0.5f);
    score.add(keywords.build_steps, 0.5f);
    score.add(ends_in_diagnostic(text, keywords.severity_word), 0.8f);
    score.add(keywords.severity, 0.5f);
    if (score.capped()) return score.result();
    add_binutils_weights(slice, keywords, score);
    return score.result();
}

}  // namespace brevora
