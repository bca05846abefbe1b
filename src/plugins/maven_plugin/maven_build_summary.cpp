/*
 * Goes over the log once, keeps the latest value of each figure in a local variable, and renders
 * them as one line. Later lines overwrite earlier ones, so a build of several modules reports its
 * last figures and not their sums. The string overload splits the text and hands the lines to the
 * LineRange overload, which does the work. The build status decides whether there is a summary at
 * all; the other figures are optional parts of it.
 */
#include "plugins/maven_plugin/maven_build_summary.hpp"

#include <cstdint>

#include <fmt/format.h>

#include "core/utils/diagnostics.hpp"
#include "core/utils/lines.hpp"
#include "core/utils/numbers.hpp"
#include "core/utils/text_pieces.hpp"
#include "core/utils/text_utils.hpp"
#include "core/utils/unicode.hpp"
#include "plugins/maven_plugin/maven_patterns.hpp"

namespace brevora {

namespace {

constexpr std::string_view kTarget = "brevora::plugins::maven_plugin::methods";

// A group that did not take part in the match and digits that parse_i32 rejects both count as 0.
std::int32_t i32_or_zero(std::optional<std::string_view> digits) noexcept {
    return digits ? parse_i32(*digits).value_or(0) : 0;
}

}  // namespace

std::optional<std::string> extract_build_summary(std::string_view text) { return extract_build_summary(lines(text)); }

std::optional<std::string> extract_build_summary(const LineRange& text_lines) {
    const DiagSpan span{kTarget, "extract_build_summary", DiagLevel::Trace};
    std::uint64_t compiled = 0;
    std::uint64_t warnings = 0;
    std::int32_t tests_run = 0;
    std::int32_t tests_failed = 0;
    std::string_view total_time;
    std::string_view status;
    bool results = false;
    Captures caps;
    for (const std::string_view line : text_lines) {
        // Never cleared again: from the first "Results:" line to the end of the log, each matching
        // totals line replaces the one before it.
        if (contains(line, "Results:")) results = true;
        if (contains(line, "Compiling") && contains(line, "source files")) {
            // A line without a readable number keeps the count found so far, while "Compiling 12
            // source files" sets it to 12.
            compiled = first_unsigned_word(line).value_or(compiled);
        }
        // A compile that failed compiled nothing: its sources are no classes compiled.
        if (line.starts_with("[ERROR]") && (contains(line, "COMPILATION ERROR") || contains(line, "Compilation failure"))) {
            // Only what was counted up to here is dropped; a "Compiling" line further down sets
            // the count again.
            compiled = 0;
        }
        if (line.starts_with("[WARNING]") && contains(line, "warnings")) {
            warnings = first_unsigned_word(line).value_or(warnings);
        }
        // The literal check spares most lines the regex. The pattern is anchored at "[INFO]", so
        // totals under another tag leave both numbers as they are.
        if (results && contains(line, "Tests run:") && tests_run_regex().captures_at(line, 0, caps)) {
            tests_run = i32_or_zero(caps.name("run"));
            tests_failed = i32_or_zero(caps.name("failures"));
        }
        if (const std::optional<std::string_view> time = between_first_and_second(line, "Total time:")) {
            total_time = trim(*time);
        }
        if (contains(line, "BUILD SUCCESS")) {
            status = "SUCCESS";
        } else if (contains(line, "BUILD FAILURE")) {
            status = "FAILURE";
        }
    }
    // Without a status nothing is reported, whatever counts were gathered, as for a log cut off
    // before its end.
    if (status.empty()) return std::nullopt;
    std::string summary = fmt::format("[MAVEN] BUILD {}", status);
    // A count of 0 leaves out its whole part, so a build with no figures but its time reads
    // "[MAVEN] BUILD SUCCESS (3.456 s)".
    if (compiled != 0) fmt::format_to(std::back_inserter(summary), ": {} classes compiled", compiled);
    if (warnings != 0) fmt::format_to(std::back_inserter(summary), ", {} warnings", warnings);
    if (tests_run > 0) fmt::format_to(std::back_inserter(summary), ", {} tests ({} failed)", tests_run, tests_failed);
    if (!total_time.empty()) fmt::format_to(std::back_inserter(summary), " ({})", total_time);
    summary += '\n';
    return summary;
}

}  // namespace brevora
