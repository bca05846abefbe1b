#include "plugins/nodejs_plugin/package_install_compaction.hpp"

#include <array>
#include <cstdint>
#include <iterator>
#include <optional>

#include <fmt/format.h>

#include "core/utils/diagnostics.hpp"
#include "core/utils/numbers.hpp"
#include "core/utils/text_pieces.hpp"
#include "core/utils/text_utils.hpp"
#include "core/utils/unicode.hpp"

namespace brevora::nodejs_plugin {

namespace {

constexpr std::string_view kTarget = "brevora::plugins::nodejs_plugin::methods";

constexpr std::array<std::string_view, 4> kPnpmNotes = {"Lockfile is up to date", "Already up to date",
                                                         "Resolution step", "Packages are"};

// What a walk over an install run found out about its extent.
struct RunExtent {
    std::size_t consumed = 0;  // lines from the first up to the last one absorbed
    std::size_t examined = 0;  // bytes of every line looked at, the one that ended the run included, each plus one
};

// What a line is to an install run.
enum class RunStep { Absorb, AbsorbAndEnd, End };

// Walks a run from its first line, asking `step` about each line in turn.
template <class Step>
RunExtent walk_run(RemainingLines lines, Step step) {
    RunExtent run;
    for (const std::string_view line : lines) {
        run.examined += line.size() + 1;
        const RunStep next = step(line);
        if (next == RunStep::End) break;
        ++run.consumed;
        if (next == RunStep::AbsorbAndEnd) break;
    }
    return run;
}

// The count and duration of an 'added 120 packages, and audited 121 packages in 3s' line: its
// second word when that reads as a number, and the trimmed text after the first " in " (up to a
// second one), each replacing what an earlier line gave.
void read_added_line(std::string_view line, std::uint64_t& added, std::string_view& duration) {
    const WhitespaceWords words = whitespace_words(line);
    if (auto word = words.begin(); word != words.end() && ++word != words.end()) {
        if (const std::optional<std::uint64_t> count = parse_u64(*word)) added = *count;
    }
    if (const std::optional<std::string_view> after = between_first_and_second(line, " in ")) duration = trim(*after);
}

bool is_funding_note(std::string_view line) {
    return contains(line, "packages are looking for funding") || contains(line, "run `npm fund`");
}

void append_line(std::string& out, std::string_view line) {
    out += line;
    out += '\n';
}

// The compaction, unless it is not shorter than the lines it stands for.
CompactorResult unless_not_shorter(std::string out, const RunExtent& run) {
    if (run.consumed == 0 || out.size() >= run.examined) return CompactorResult::declined();
    return CompactorResult::compacted(std::move(out), run.consumed);
}

}  // namespace

CompactorResult compress_pnpm_install(RemainingLines lines) {
    const DiagSpan span{kTarget, "compress_pnpm_install", DiagLevel::Trace};
    std::size_t deprecated = 0;
    std::string_view packages, progress, done;
    const RunExtent run = walk_run(lines, [&](std::string_view line) {
        const std::string_view t = trim(line);
        if (contains(t, "WARN") && contains_ignore_ascii_case(t, "deprecated")) {
            ++deprecated;
        } else if (t.starts_with("Packages: ")) {
            packages = t;
        } else if (t.starts_with("Progress: ")) {
            progress = t;
        } else if (t.starts_with("Done in ")) {
            done = t;
            return RunStep::AbsorbAndEnd;
        } else if (!t.empty() && !starts_with_any(t, kPnpmNotes)) {
            return RunStep::End;
        }
        return RunStep::Absorb;
    });
    if (packages.empty() && deprecated == 0) return CompactorResult::declined();
    std::string out = fmt::format("[PNPM] install deprecated={}", deprecated);
    if (!packages.empty()) out.append(" ").append(packages);
    out += '\n';
    if (!progress.empty()) append_line(out, progress);
    if (!done.empty()) append_line(out, done);
    return unless_not_shorter(std::move(out), run);
}

CompactorResult compress_yarn_install(RemainingLines lines) {
    const DiagSpan span{kTarget, "compress_yarn_install", DiagLevel::Trace};
    std::size_t warnings = 0;
    std::size_t steps = 0;
    std::string_view done;
    const RunExtent run = walk_run(lines, [&](std::string_view line) {
        const std::string_view t = trim(line);
        if (t.starts_with("warning ")) {
            ++warnings;
        } else if (t.starts_with('[') && contains(t, "/4]")) {
            ++steps;
        } else if (t.starts_with("Done in ")) {
            done = t;
            return RunStep::AbsorbAndEnd;
        } else if (!t.empty() && !t.starts_with("yarn install") && !t.starts_with("success ") &&
                   !t.starts_with("info ")) {
            return RunStep::End;
        }
        return RunStep::Absorb;
    });
    // Nothing was counted, nor would be from any later line of the run.
    if (warnings == 0 && steps == 0) return CompactorResult::declined_throughout(run.consumed);
    std::string out = fmt::format("[YARN] install warnings={} steps={}\n", warnings, steps);
    if (!done.empty()) append_line(out, done);
    return unless_not_shorter(std::move(out), run);
}

CompactorResult compress_npm_install(RemainingLines lines) {
    const DiagSpan span{kTarget, "compress_npm_install", DiagLevel::Trace};
    std::size_t deprecated = 0;
    std::uint64_t added = 0;
    std::string_view duration, audit;
    const RunExtent run = walk_run(lines, [&](std::string_view line) {
        if (contains(line, "npm WARN deprecated")) {
            ++deprecated;
        } else if (line.starts_with("added ") && contains(line, " packages")) {
            read_added_line(line, added, duration);
        } else if (!line.starts_with('>') && !is_funding_note(line)) {
            if (contains(line, "found ") && contains(line, " vulnerabilities")) {
                audit = trim(line);
                return RunStep::AbsorbAndEnd;
            }
            if (!is_blank(line)) return RunStep::End;
        }
        return RunStep::Absorb;
    });
    // The last count read is 0 or none was read; the same holds from any later line of the run.
    if (added == 0) return CompactorResult::declined_throughout(run.consumed);
    std::string out;
    if (deprecated >= 3) fmt::format_to(std::back_inserter(out), "[NPM] {} deprecation warnings suppressed\n", deprecated);
    fmt::format_to(std::back_inserter(out), "added {} packages", added);
    if (!duration.empty()) out.append(" in ").append(duration);
    out += '\n';
    if (!audit.empty()) append_line(out, audit);
    return unless_not_shorter(std::move(out), run);
}

}  // namespace brevora::nodejs_plugin
