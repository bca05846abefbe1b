// Helpers of the tests of the CVS, Bazaar, Fossil and Darcs modules: texts made of lines, tables
// of line cases run through an entry, and the cost of a call on a large input.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>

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

inline std::string repeated(std::string_view line, std::size_t times) {
    std::string out;
    out.reserve(line.size() * times);
    for (std::size_t i = 0; i < times; ++i) out += line;
    return out;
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

template <class Body>
double seconds_of(Body&& body) {
    const auto start = std::chrono::steady_clock::now();
    body();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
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

}  // namespace brevora::testing_support
