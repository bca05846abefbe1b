#include "plugins/nodejs_plugin/test_run_compaction.hpp"

#include <cstdint>
#include <iterator>
#include <optional>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "core/utils/diagnostics.hpp"
#include "core/utils/numbers.hpp"
#include "core/utils/text_pieces.hpp"
#include "core/utils/text_utils.hpp"
#include "core/utils/unicode.hpp"
#include "core/utils/utf8.hpp"

namespace brevora::nodejs_plugin {

namespace {

constexpr std::string_view kTarget = "brevora::plugins::nodejs_plugin::methods";

// The marks, each followed by one blank; every one is four bytes long.
constexpr std::string_view kPassMark = "✓ ";
constexpr std::string_view kFailMark = "✗ ";
constexpr std::string_view kSkipMark = "↓ ";
constexpr std::size_t kMarkBytes = 4;

constexpr std::size_t kJestSummaryWindow = 5;
constexpr std::size_t kVitestSummaryWindow = 10;

// The count a piece of a summary line gives: its first word that reads as an unsigned 64-bit
// number, as a signed 32-bit count; 0 when none reads or the value does not fit.
std::int32_t read_count(std::string_view piece) noexcept {
    const std::optional<std::uint64_t> value = first_unsigned_word(piece);
    return value && *value <= static_cast<std::uint64_t>(INT32_MAX) ? static_cast<std::int32_t>(*value) : 0;
}

// Calls `on_piece` with every piece of the text between separators, empty pieces included.
template <class OnPiece>
void for_each_piece(std::string_view text, char separator, OnPiece on_piece) {
    for (std::size_t start = 0;;) {
        const std::size_t cut = text.find(separator, start);
        on_piece(text.substr(start, cut == std::string_view::npos ? std::string_view::npos : cut - start));
        if (cut == std::string_view::npos) return;
        start = cut + 1;
    }
}

// The second word of a line ('Time:        3.132 s' gives '3.132'), or nothing.
std::optional<std::string_view> second_word(std::string_view line) {
    const WhitespaceWords words = whitespace_words(line);
    auto word = words.begin();
    if (word == words.end() || ++word == words.end()) return std::nullopt;
    return *word;
}

// What a run of test output comes to.
struct RunReport {
    std::vector<std::string_view> failed_names;
    std::vector<std::string_view> details;
    std::optional<std::string_view> duration;
    std::size_t walked = 0;    // lines taken before the summary window
    std::size_t consumed = 0;  // lines taken up to the last line of the summary window taken
    bool in_failure = false;   // the walk is inside a failure block

    // The rules both walks end with: inside a failure block every line is a detail; outside,
    // a blank line is taken and any other line ends the walk.
    bool take_other_line(std::string_view line, std::string_view trimmed) {
        if (in_failure) details.push_back(line);
        return in_failure || trimmed.empty();
    }
};

void append_names_and_details(std::string& out, std::string_view label, const RunReport& run) {
    if (!run.failed_names.empty()) {
        fmt::format_to(std::back_inserter(out), "{}{} (see details below)\n", label, fmt::join(run.failed_names, ", "));
    }
    for (const std::string_view line : run.details) out.append(line).append("\n");
}

struct JestCounts {
    std::int32_t passed = 0, failed = 0, skipped = 0, total = 0;
};

// 'Tests:       1 failed, 3 passed, 4 total': each piece between commas sets the count its first
// keyword names.
void read_jest_tests_line(std::string_view line, JestCounts& counts) {
    for_each_piece(line, ',', [&](std::string_view piece) {
        if (contains(piece, " passed")) {
            counts.passed = read_count(piece);
        } else if (contains(piece, " failed")) {
            counts.failed = read_count(piece);
        } else if (contains(piece, " skipped")) {
            counts.skipped = read_count(piece);
        } else if (contains(piece, " total")) {
            counts.total = read_count(piece);
        }
    });
}

struct VitestCounts {
    std::int32_t passed = 0, failed = 0, total = 0;
};

// The text after 'Tests': ' 1 failed | 3 passed (4)'. The total is the first word inside the
// last parentheses; each piece between "|" sets the passed or the failed count.
void read_vitest_tests_line(std::string_view rest, VitestCounts& counts) {
    std::string_view total = rest;
    if (const std::size_t open = rest.rfind('('); open != std::string_view::npos) total = rest.substr(open + 1);
    total = trim(total.substr(0, total.find(')')));
    const WhitespaceWords words = whitespace_words(total);
    const std::optional<std::int32_t> value = words.begin() == words.end() ? std::nullopt : parse_i32(*words.begin());
    counts.total = value.value_or(0);
    for_each_piece(rest, '|', [&](std::string_view piece) {
        if (contains(piece, " passed")) {
            counts.passed = read_count(piece);
        } else if (contains(piece, " failed")) {
            counts.failed = read_count(piece);
        }
    });
}

// The name of a failed Vitest test: the text after the cross, without what follows ' ('.
std::string_view failed_test_name(std::string_view start_trimmed) {
    const std::string_view rest = trim_end(substr_checked(start_trimmed, kMarkBytes));
    return rest.substr(0, rest.find(" ("));
}

}  // namespace

bool is_test_mark_line(std::string_view line) noexcept {
    const std::string_view t = trim_start(line);
    if (!t.starts_with(kPassMark) && !t.starts_with(kFailMark)) return false;
    const std::string_view rest = trim_start(t.substr(kMarkBytes));
    return !rest.empty() && is_ascii_digit(rest.front());
}

CompactorResult compress_jest_output(RemainingLines lines) {
    const DiagSpan span{kTarget, "compress_jest_output", DiagLevel::Trace};
    std::uint32_t passed_suites = 0, failed_suites = 0;
    RunReport run;
    for (; run.walked < lines.size(); ++run.walked) {
        const std::string_view line = lines[run.walked];
        const std::string_view t = trim(line);
        if (t.starts_with("PASS ")) {
            ++passed_suites;
        } else if (t.starts_with("FAIL ")) {
            ++failed_suites;
            const WhitespaceWords words = whitespace_words(t.substr(5));
            if (words.begin() != words.end()) run.failed_names.push_back(*words.begin());
            run.in_failure = true;
        } else if (line.starts_with("Test Suites:")) {
            ++run.walked;
            break;
        } else if (!run.take_other_line(line, t)) {
            break;
        }
    }
    JestCounts counts;
    bool read_totals = false;
    run.consumed = run.walked;
    for (std::size_t i = run.walked; i < lines.size() && i < run.walked + kJestSummaryWindow; ++i) {
        const std::string_view line = lines[i];
        if (line.starts_with("Tests:")) {
            read_jest_tests_line(line, counts);
            read_totals = true;
        } else if (line.starts_with("Time:")) {
            if (const std::optional<std::string_view> word = second_word(line)) run.duration = *word;
        } else if (is_blank(line)) {
            continue;
        } else if (!line.starts_with("Snapshots:") && !line.starts_with("Ran all")) {
            break;
        }
        run.consumed = i + 1;
    }
    if (run.consumed == 0 || (passed_suites == 0 && failed_suites == 0)) return CompactorResult::declined();
    // Without jest's own totals the record would count what it cannot know: the lines stay. A later
    // start inside the walk ends where this one did, before the same lines.
    if (!read_totals) return CompactorResult::declined_throughout(run.walked);
    std::string out = fmt::format("[JEST] Tests: {} passed, {} failed, {} skipped ({} total", counts.passed,
                                  counts.failed, counts.skipped, counts.total);
    if (run.duration) out.append(", ").append(*run.duration);
    out += ")\n";
    append_names_and_details(out, "[JEST] Failed suites: ", run);
    return CompactorResult::compacted(std::move(out), run.consumed);
}

CompactorResult compress_vitest_output(RemainingLines lines) {
    const DiagSpan span{kTarget, "compress_vitest_output", DiagLevel::Trace};
    std::uint32_t passed_marks = 0, failed_marks = 0, skipped_marks = 0;
    RunReport run;
    for (; run.walked < lines.size(); ++run.walked) {
        const std::string_view line = lines[run.walked];
        const std::string_view t = trim_start(line);
        if (t.starts_with(kPassMark)) {
            ++passed_marks;
        } else if (t.starts_with(kFailMark)) {
            ++failed_marks;
            if (const std::string_view name = failed_test_name(t); !name.empty()) run.failed_names.push_back(name);
        } else if (t.starts_with(kSkipMark)) {
            ++skipped_marks;
        } else if (t.starts_with("FAIL  ")) {
            run.details.push_back(line);
            run.in_failure = true;
        } else if (t.starts_with("Test Files")) {
            ++run.walked;
            break;
        } else if (!run.take_other_line(line, t)) {
            break;
        }
    }
    // Without a passed or failed mark in the run, no later start inside it finds one either.
    if (passed_marks == 0 && failed_marks == 0) return CompactorResult::declined_throughout(run.walked);
    VitestCounts counts;
    bool read_totals = false;
    run.consumed = run.walked;
    for (std::size_t i = run.walked; i < lines.size() && i < run.walked + kVitestSummaryWindow; ++i) {
        const std::string_view t = trim_start(lines[i]);
        if (t.empty()) continue;
        if (t.starts_with("Tests")) {
            read_vitest_tests_line(t.substr(5), counts);
            read_totals = true;
        } else if (t.starts_with("Duration")) {
            if (const std::optional<std::string_view> word = second_word(t)) run.duration = *word;
        } else if (t.starts_with("FAIL")) {
            if (contains(t, "Tests failed")) run.consumed = i + 1;
            break;
        } else if (!t.starts_with("Test Files")) {
            break;
        }
        run.consumed = i + 1;
    }
    // The record's counts are those of the "Tests" line: without it the lines stay.
    if (!read_totals) return CompactorResult::declined_throughout(run.walked);
    std::string out = fmt::format("[VITEST] Tests: {} passed, {} failed", counts.passed, counts.failed);
    if (skipped_marks > 0) fmt::format_to(std::back_inserter(out), ", {} skipped", skipped_marks);
    if (counts.total >= 1) {
        fmt::format_to(std::back_inserter(out), " ({} total", counts.total);
        if (run.duration) out.append(", ").append(*run.duration);
        out += ')';
    }
    out += '\n';
    append_names_and_details(out, "[VITEST] Failed: ", run);
    return CompactorResult::compacted(std::move(out), run.consumed);
}

}  // namespace brevora::nodejs_plugin
