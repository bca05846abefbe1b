#include "plugins/nodejs_plugin/tool_report_compaction.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <optional>
#include <unordered_map>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "core/utils/diagnostics.hpp"
#include "core/utils/numbers.hpp"
#include "core/utils/text_pieces.hpp"
#include "core/utils/text_utils.hpp"
#include "core/utils/unicode.hpp"

namespace brevora::nodejs_plugin {

namespace {

constexpr std::string_view kTarget = "brevora::plugins::nodejs_plugin::methods";

constexpr std::size_t kSampleLines = 5;
// ESLint reports past this many problems say how many the samples leave out.
constexpr std::uint64_t kEslintFullReport = 10;

bool is_tsc_diagnostic(std::string_view line) {
    return contains(line, " - error TS") || contains(line, " - warning TS");
}

// Whether a line opens with an ASCII digit run and a blank: the gutter of an uncoloured source line.
bool opens_with_line_number(std::string_view line) {
    std::size_t digits = 0;
    while (digits < line.size() && is_ascii_digit(line[digits])) ++digits;
    return digits > 0 && digits < line.size() && line[digits] == ' ';
}

// The code frame that tsc writes under a diagnostic, read line by line: the lines of an elaborated
// message, indented under it up to the first blank line ("  Types of property 'cents' are
// incompatible."), blank lines, the source line behind its gutter (the line number in reverse
// video, or plain right after the diagnostic), the underline of "~", and related locations
// ("  src/cart.ts:1:38") with their own frames and the messages indented under them. Any other
// line is not tsc's and ends the frame.
class CodeFrame {
public:
    bool takes(std::string_view line) {
        if (is_blank(line)) {
            in_message_ = false;
            return true;
        }
        if (in_message_) {
            if (line.starts_with("  ")) return true;
            in_message_ = false;
        }
        const std::string_view t = trim_start(line);
        if (t.starts_with(kReverseVideo) || (expecting_source_ && opens_with_line_number(t))) {
            expecting_source_ = false;
            after_source_ = true;
            return true;
        }
        const std::string_view body = trim_end(t);
        if (after_source_ && std::all_of(body.begin(), body.end(), [](char c) { return c == '~'; })) return true;
        if (t.size() < line.size() && is_related_location(t)) {
            related_ = expecting_source_ = true;
            after_source_ = false;
            return true;
        }
        return related_ && line.starts_with("    ");
    }

private:
    static constexpr std::string_view kReverseVideo = "\x1b[7m";

    // A file location in tsc's colour for file names, or a TypeScript file's "path:line:col".
    static bool is_related_location(std::string_view t) {
        return t.starts_with("\x1b[96m") || (contains(t, ".ts:") && !contains(trim_end(t), ' '));
    }

    bool in_message_ = true;
    bool expecting_source_ = true;
    bool after_source_ = false;
    bool related_ = false;
};

// The count of errors of tsc's closing line: "Found 3 errors in 2 files.", "Found 1 error in
// src/a.ts:4", "Found 2 errors. Watching for file changes.".
std::optional<std::uint64_t> closing_error_count(std::string_view line) {
    if (!line.starts_with("Found ") || !contains(line, " error")) return std::nullopt;
    return first_unsigned_word(line);
}

// Whether a word is a decimal number as webpack writes sizes: digits, with one "." between them.
bool is_size_number(std::string_view word) noexcept {
    const std::size_t dot = word.find('.');
    const std::string_view whole = word.substr(0, dot);
    const std::string_view fraction = dot == std::string_view::npos ? "0" : word.substr(dot + 1);
    const auto digits = [](std::string_view part) {
        return !part.empty() && std::all_of(part.begin(), part.end(), [](char c) { return is_ascii_digit(c); });
    };
    return digits(whole) && digits(fraction);
}

// Whether a word of the line is a size unit of webpack's after a number ("315 bytes", "6.68 KiB").
bool holds_module_size(std::string_view line) noexcept {
    std::string_view before;
    for (std::size_t start = 0; start < line.size();) {
        const std::size_t end = std::min(line.find(' ', start), line.size());
        const std::string_view word = line.substr(start, end - start);
        if ((word == "bytes" || word == "KiB" || word == "MiB" || word == "GiB") && is_size_number(before)) return true;
        if (!word.empty()) before = word;
        start = end + 1;
    }
    return false;
}

// The count of a line of webpack's that counts modules ("120 modules", "+5 modules").
std::optional<std::uint64_t> module_count(std::string_view line) {
    if (!contains(line, " modules")) return std::nullopt;
    const WhitespaceWords words = whitespace_words(line);
    return words.begin() == words.end() ? std::nullopt : parse_u64(*words.begin());
}

// A line of webpack's module list with its size: a kind of modules ("runtime modules 6.68 KiB 9
// modules") or an indented module ("  ./src/index.js 315 bytes [built] [code generated]").
bool is_sized_module_line(std::string_view line) {
    return (line.starts_with("  ") || contains(line, " modules")) && holds_module_size(line);
}

// The last word of a line, or an empty view when it has none.
std::string_view last_word(std::string_view line) {
    std::string_view last;
    for (const std::string_view word : whitespace_words(line)) last = word;
    return last;
}

// The problem counts of an ESLint report per rule, in order of first appearance.
class RuleCounts {
public:
    void count(std::string_view rule) {
        const auto [it, inserted] = index_.try_emplace(rule, rules_.size());
        if (inserted) rules_.push_back({rule, 0});
        ++rules_[it->second].second;
    }
    bool empty() const noexcept { return rules_.empty(); }
    // 'no-undef (4), semi (2)': the two rules counted most, ties in order of first appearance.
    std::string top_two() const {
        std::vector<std::pair<std::string_view, std::uint64_t>> ranked = rules_;
        std::stable_sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
        std::string out;
        for (std::size_t i = 0; i < ranked.size() && i < 2; ++i) {
            fmt::format_to(std::back_inserter(out), "{}{} ({})", i == 0 ? "" : ", ", ranked[i].first, ranked[i].second);
        }
        return out;
    }

private:
    std::vector<std::pair<std::string_view, std::uint64_t>> rules_;
    std::unordered_map<std::string_view, std::size_t> index_;
};

// The extensions of the scripts that an ESLint report names.
constexpr std::string_view kScriptExtensions[] = {".js", ".jsx", ".mjs", ".cjs"};

// A sample line of an ESLint report, and whether it is a problem that was counted.
struct EslintSample {
    std::string_view line;
    bool counted_problem = false;
};

}  // namespace

bool is_eslint_file_line(std::string_view line) noexcept {
    const std::string_view path = trim_end(line);
    return path.starts_with('/') && std::any_of(std::begin(kScriptExtensions), std::end(kScriptExtensions),
                                                 [&](std::string_view extension) { return path.ends_with(extension); });
}

std::optional<EslintSeverity> eslint_problem_severity(std::string_view line) noexcept {
    std::string_view t = trim_start(line);
    const std::size_t row = count_digits(t);
    if (row == 0 || row == t.size() || t[row] != ':') return std::nullopt;
    const std::size_t column = count_digits(t, row + 1);
    if (column == 0) return std::nullopt;
    t.remove_prefix(row + 1 + column);
    const std::string_view rest = trim_start(t);
    if (rest.size() == t.size()) return std::nullopt;
    constexpr std::pair<std::string_view, EslintSeverity> kSeverities[] = {{"error", EslintSeverity::Error},
                                                                          {"warning", EslintSeverity::Warning}};
    for (const auto& [word, severity] : kSeverities) {
        if (rest.starts_with(word) && rest.size() > word.size() && is_blank_or_tab(rest[word.size()])) return severity;
    }
    return std::nullopt;
}

bool is_eslint_report_start(std::string_view line, std::string_view next) noexcept {
    return is_eslint_file_line(line) && eslint_problem_severity(next).has_value();
}

CompactorResult compress_tsc_output_v2(RemainingLines lines) {
    const DiagSpan span{kTarget, "compress_tsc_output_v2", DiagLevel::Trace};
    std::uint64_t warnings = 0;
    std::optional<std::uint64_t> errors;  // the count of tsc's closing line
    std::vector<std::string_view> samples;
    std::size_t examined = 0;
    std::size_t i = 0;
    while (i < lines.size()) {
        const std::string_view line = lines[i];
        if (!is_tsc_diagnostic(line)) {
            errors = closing_error_count(line);
            // "Found 1 error in src/a.ts:4" stays for the driver.
            if (errors && contains(line, " errors")) {
                examined += line.size() + 1;
                ++i;
            }
            break;
        }
        if (!contains(line, " - error TS")) ++warnings;
        if (samples.size() < kSampleLines) samples.push_back(line);
        examined += line.size() + 1;
        CodeFrame frame;
        for (++i; i < lines.size() && frame.takes(lines[i]); ++i) examined += lines[i].size() + 1;
    }
    // Without tsc's own count in the slice the lines stay: a record would count only the
    // diagnostics it holds. A walk from a later diagnostic of the run ends on the same line.
    if (!errors) return CompactorResult::declined_throughout(i);
    if (*errors == 0 && warnings == 0) return CompactorResult::declined();
    std::string out = fmt::format("[TSC] {} errors, {} warnings\n", *errors, warnings);
    for (const std::string_view sample : samples) out.append(sample).append("\n");
    if (out.size() >= examined) return CompactorResult::declined();
    return CompactorResult::compacted(std::move(out), i);
}

CompactorResult compress_eslint_output(RemainingLines lines) {
    const DiagSpan span{kTarget, "compress_eslint_output", DiagLevel::Trace};
    std::uint64_t errors = 0, warnings = 0;
    RuleCounts rules;
    // Only the first five entries of the sample list are ever written.
    std::vector<EslintSample> samples;
    const auto keep_sample = [&](std::string_view line, bool counted_problem, std::uint64_t limit) {
        if (errors + warnings <= limit && samples.size() < kSampleLines) samples.push_back({line, counted_problem});
    };
    std::size_t consumed = 0;
    for (const std::string_view line : lines) {
        if (is_eslint_file_line(line)) {
            keep_sample(line, false, 4);
        } else if (const std::optional<EslintSeverity> severity = eslint_problem_severity(line)) {
            if (*severity == EslintSeverity::Error) {
                ++errors;
                rules.count(last_word(line));
            } else {
                ++warnings;
            }
            keep_sample(line, true, kEslintFullReport);
        } else if (!is_blank(line)) {
            // The closing '✖ 15 problems (12 errors, 3 warnings)' line is taken along; any other ends the report.
            if (line.starts_with("✖") && contains(line, " problems")) ++consumed;
            break;
        }
        ++consumed;
    }
    // No problem was counted, nor would be from any later line of the report.
    if (errors == 0 && warnings == 0) return CompactorResult::declined_throughout(consumed);
    const std::uint64_t problems = errors + warnings;
    std::string out = fmt::format("[ESLINT] {} problems ({} errors, {} warnings)\n", problems, errors, warnings);
    if (!rules.empty()) fmt::format_to(std::back_inserter(out), "[ESLINT] Top errors: {}\n", rules.top_two());
    if (problems > kEslintFullReport) {
        const auto shown = static_cast<std::uint64_t>(
            std::count_if(samples.begin(), samples.end(), [](const EslintSample& s) { return s.counted_problem; }));
        fmt::format_to(std::back_inserter(out), "(first 5 errors shown, {} suppressed)\n", problems - shown);
    }
    for (const EslintSample& sample : samples) out.append(sample.line).append("\n");
    return CompactorResult::compacted(std::move(out), consumed);
}

CompactorResult compress_webpack_output(RemainingLines lines) {
    const DiagSpan span{kTarget, "compress_webpack_output", DiagLevel::Trace};
    std::uint64_t modules = 0;
    std::vector<std::string> assets;
    std::optional<std::string_view> duration;
    std::size_t consumed = 0;
    for (const std::string_view line : lines) {
        if (line.starts_with("asset ")) {
            if (assets.size() < 2) {
                const WhitespaceWords words = whitespace_words(line.substr(6));
                auto word = words.begin();
                if (word != words.end()) {
                    const std::string_view name = *word;
                    if (++word != words.end()) assets.push_back(fmt::format("{} ({})", name, *word));
                }
            }
        } else if (const std::optional<std::uint64_t> count = module_count(line)) {
            modules = saturating_add(modules, *count);
        } else if (contains(line, "webpack ") && contains(line, " compiled")) {
            if (const std::optional<std::string_view> after = between_first_and_second(line, " in ")) {
                const WhitespaceWords words = whitespace_words(*after);
                if (words.begin() != words.end()) duration = *words.begin();
            }
            ++consumed;
            break;
        } else if (!is_blank(line) && !is_sized_module_line(line)) {
            break;
        }
        ++consumed;
    }
    // Nothing was counted, nor would be from any later line of the summary.
    if (modules == 0 && assets.empty()) return CompactorResult::declined_throughout(consumed);
    std::string out;
    if (modules != 0) {
        fmt::format_to(std::back_inserter(out), "[WEBPACK] Built {} modules", modules);
        if (duration) {
            if (const std::optional<double> ms = parse_f64(trim_end_repeats(*duration, "ms")); ms && std::isfinite(*ms)) {
                fmt::format_to(std::back_inserter(out), " in {}s", format_fixed(*ms / 1000.0, 3));
            }
        }
        out += " (details suppressed)\n";
    }
    if (!assets.empty()) fmt::format_to(std::back_inserter(out), "[WEBPACK] Main assets: {}\n", fmt::join(assets, ", "));
    return CompactorResult::compacted(std::move(out), consumed);
}

}  // namespace brevora::nodejs_plugin
