#include "plugins/gcc_log_plugin/gcc_log_detection.hpp"

#include <algorithm>
#include <array>
#include <span>
#include <vector>

#include "core/utils/diagnostics.hpp"
#include "core/utils/literal_matcher.hpp"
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

bool has_progress_marker(std::string_view text) { return contains(text, '%') && kProgress->is_match(text); }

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
enum KeywordTest : unsigned { kCompilerTest, kMakeDirectoryTest, kBuildStepTest, kSeverityTest, kCmakeCtestTest };

struct KeywordPart {
    std::string_view part;
    KeywordTest test;
};

// A part of every keyword a test looks for, chosen so that its first two bytes are rare in text:
// "e[" of "make["; "CXX" and "C object" of the build steps; "rror:" of "error:"; "guring " of both
// "Configuring" words, "CMake" of both CMake words, "FAILED:" and "CTest" of the CTest words. A text
// that holds no part of a test's keywords holds none of them, and the test fails on it.
constexpr std::array<KeywordPart, 15> kKeywordParts = {{
    {"gcc", kCompilerTest},        {"g++", kCompilerTest},       {"e[", kMakeDirectoryTest},
    {"CXX", kBuildStepTest},       {"C object", kBuildStepTest}, {"rror:", kSeverityTest},
    {"warning:", kSeverityTest},   {"note:", kSeverityTest},     {"guring ", kCmakeCtestTest},
    {"Generating done", kCmakeCtestTest}, {"Build files", kCmakeCtestTest}, {"CMake", kCmakeCtestTest},
    {"FAILED:", kCmakeCtestTest},  {"CTest", kCmakeCtestTest},   {"Test #", kCmakeCtestTest},
}};

const LiteralMatcher& keyword_parts() {
    static const LiteralMatcher matcher = [] {
        std::vector<std::string_view> parts;
        for (const KeywordPart& part : kKeywordParts) parts.push_back(part.part);
        return LiteralMatcher(parts);
    }();
    return matcher;
}

// The signs found by keyword.
struct KeywordSigns {
    bool compiler = false;
    bool make_dir = false;
    bool cmake_ctest = false;
    bool build_steps = false;
    bool severity = false;
};

// Most texts that are no build log hold few keyword parts: one pass of the matcher finds the tests
// that may pass, where each test alone would stop at every place of its first byte.
KeywordSigns keyword_signs(std::string_view text) {
    unsigned possible = 0;
    keyword_parts().for_each_occurrence(
        text, [&possible](std::size_t pattern, std::size_t) { possible |= 1u << kKeywordParts[pattern].test; });
    const auto may = [possible](KeywordTest test) { return ((possible >> test) & 1u) != 0; };
    return {.compiler = may(kCompilerTest) && has_compiler_name(text),
            .make_dir = may(kMakeDirectoryTest) && has_make_directory_line(text),
            .cmake_ctest = may(kCmakeCtestTest) && contains_any(text, kCmakeCtestWords),
            .build_steps = may(kBuildStepTest) && has_cmake_build_step(text),
            .severity = may(kSeverityTest) && has_gcc_severity(text)};
}

// "[3/10] ...": a digit after the "[" (a byte beyond ASCII may begin one).
bool is_ninja_step(std::string_view text) {
    return text.size() > 1 && text[0] == '[' &&
           (is_ascii_digit(text[1]) || static_cast<unsigned char>(text[1]) >= 0x80) && ninja_step_regex().is_match(text);
}

// The diagnostic pattern ends the text with 'severity: message' on its last line.
bool ends_in_diagnostic(std::string_view text, bool has_severity) {
    if (!has_severity) return false;
    const std::string_view last_line = text.substr(text.rfind('\n') + 1);
    return (contains(last_line, "error: ") || contains(last_line, "warning: ") || contains(last_line, "note: ")) &&
           diagnostic_regex().is_match(text);
}

// The weight of a longest run of symbol lines: `long_run` from three lines, `pair` for two.
float run_weight(std::size_t run, float long_run, float pair) {
    if (run >= 3) return long_run;
    return run == 2 ? pair : 0.0f;
}

void add_binutils_weights(std::string_view text, Score& score) {
    const BinutilsSigns signs = scan_binutils_signs(text);
    const float nm = run_weight(signs.nm_symbol_run, 1.0f, 0.35f);
    score.add(nm > 0.0f, nm);
    const float objdump = run_weight(signs.objdump_symbol_run, 1.0f, 0.4f);
    score.add(objdump > 0.0f, objdump);
    score.add(signs.objdump_disasm_block, 0.9f);
    score.add(signs.objdump_reloc_block, 0.9f);
    score.add(contains(text, "SYMBOL TABLE:"), 0.4f);
    score.add(signs.ar_member_block, 0.7f);
    score.add(signs.ar_create_block, 0.7f);
    score.add_each(signs.size_header_lines + signs.section_header_lines, 0.9f);
    if (signs.size_header_lines > 0) score.add_each(signs.size_rows, 0.4f);
}

}  // namespace

std::pair<bool, float> detect_gcc_log(std::string_view text) {
    const DiagSpan span{kTarget, "can_handle", DiagLevel::Trace};
    const auto [compiler, make_dir, cmake_ctest, build_steps, severity] = keyword_signs(text);
    // Rounding keeps the order of sums and every weight is positive, so when the weights of the
    // cheap tests alone, added in their order, reach the cap, the full sum reaches it as well.
    Score cheap;
    cheap.add(compiler, 0.8f);
    cheap.add(make_dir, 0.8f);
    cheap.add(cmake_ctest, 0.4f);
    cheap.add(build_steps, 0.5f);
    cheap.add(severity, 0.5f);
    if (cheap.capped()) return cheap.result();

    Score score;
    score.add(compiler, 0.8f);
    score.add(make_dir, 0.8f);
    score.add(has_progress_marker(text), 0.3f);
    score.add(cmake_ctest, 0.4f);
    score.add(is_ninja_step(text), 0.5f);
    score.add(build_steps, 0.5f);
    score.add(ends_in_diagnostic(text, severity), 0.8f);
    score.add(severity, 0.5f);
    if (score.capped()) return score.result();
    add_binutils_weights(text, score);
    return score.result();
}

}  // namespace brevora
