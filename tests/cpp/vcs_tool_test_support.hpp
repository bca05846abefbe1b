// Helpers of the tests of the line-grammar modules: texts made of lines, tables of line cases run
// through an entry, a parser that answers what it is given, and the checks on a tool's transcripts.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fixtures.hpp"
#include "test_support.hpp"
#include "plugins/vcs_line_grammar/vcs_line.hpp"
#include "plugins/vcs_line_grammar/vcs_line_helpers.hpp"
#include "plugins/vcs_line_grammar/vcs_output_lines.hpp"

namespace brevora::testing_support {

// The lines joined by "\n", without a final line feed.
inline std::string joined(std::initializer_list<std::string_view> lines) {
    std::string text;
    for (const std::string_view line : lines) {
        if (!text.empty()) text += '\n';
        text += line;
    }
    return text;
}

// Input lines and the expected result (an aggregate, so that the lines live as long as the case).
struct LinesCase {
    std::initializer_list<std::string_view> lines;
    std::string_view expected;
};

// Each case's lines, joined by "\n", through `entry`.
template <class Entry>
void expect_lines_cases(Entry&& entry, std::initializer_list<LinesCase> cases) {
    for (const LinesCase& c : cases) {
        const std::string text = joined(c.lines);
        EXPECT_EQ(entry(text), c.expected) << text;
    }
}

// Every line of `input` that reports a failure (has_vcs_failure_word) is in `output`, its inline
// white space collapsed as the parsers keep it.
inline void expect_failure_lines_kept(std::string_view input, std::string_view output, std::string_view name) {
    const std::string kept = collapse_inline_whitespace(output);
    for_each_trimmed_vcs_line(input, [&](std::string_view line) {
        if (has_vcs_failure_word(line)) {
            EXPECT_NE(kept.find(collapse_inline_whitespace(line)), std::string::npos) << name << ": " << line;
        }
    });
}

// A parser that answers what it was built with.
class FixedParser final : public VcsCommandParser {
public:
    explicit FixedParser(std::optional<VcsLines> result) : result_(std::move(result)) {}
    std::optional<VcsLines> parse(std::string_view) const override { return result_; }

private:
    std::optional<VcsLines> result_;
};

using VcsEntry = std::function<std::string(std::string_view)>;
// Transcript names of tests/data/vcs/<tool>/, each with the entry the VCS router calls for it.
using TranscriptEntries = std::vector<std::pair<std::string_view, VcsEntry>>;

inline std::string read_transcript(std::string_view tool, std::string_view name, std::string_view extension) {
    return read_fixture("vcs/" + std::string(tool) + "/" + std::string(name) + std::string(extension));
}

// Each transcript through its entry gives its reviewed ".expected" result and keeps its failures.
inline void expect_reviewed_transcripts(std::string_view tool, const TranscriptEntries& entries) {
    for (const auto& [name, entry] : entries) {
        const std::string text = read_transcript(tool, name, ".txt");
        const std::string result = entry(text);
        EXPECT_EQ(result, read_transcript(tool, name, ".expected")) << name;
        expect_failure_lines_kept(text, result, name);
    }
}

// Whatever family the router picks, each compactor keeps every failure of each transcript, and
// a guarded one never gives back more than it got.
inline void expect_compactors_keep_failures(std::string_view tool, const TranscriptEntries& entries,
                                            std::initializer_list<VcsEntry> compactors, bool guarded) {
    for (const auto& [name, entry] : entries) {
        const std::string text = read_transcript(tool, name, ".txt");
        for (const VcsEntry& compactor : compactors) {
            const std::string result = compactor(text);
            if (guarded) {
                EXPECT_LE(result.size(), text.size()) << name;
            }
            expect_failure_lines_kept(text, result, name);
        }
    }
}

}  // namespace brevora::testing_support
