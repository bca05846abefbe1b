#pragma once
// What a slice knows of the pytest runs of the whole input it was cut from: where their closing
// count lines and the rows of "=" that end their sections stand, and which tests their short
// summaries name, derived once per input, so that a run cut into slices gets one count record,
// names each failed test once, and folds the failures of a section that began in a slice before.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace brevora {
class WholeInput;
}  // namespace brevora

namespace brevora::pytest_plugin {

// The census of a whole text (as slices show it: without terminal escapes): its number of lines,
// the 1-based numbers of its closing count lines and of the lines that end a section (rows of
// "=" and closing lines, each marked where it opens a section of tests' reports), how many short
// summaries it holds, and the tests
// its short summaries name with their outcome ("FAILED tests/a.py::test_x", the line without the
// message after " - ", and the whole line), sorted. Derived once per input (WholeInput::derived).
std::string run_census(std::string_view text);

// A slice's view of the census of its input. Without an input the slice is all there is.
class RunsElsewhere {
public:
    RunsElsewhere() = default;
    // `start_line`: the number of the slice's first line in the input (0 when unknown).
    RunsElsewhere(const WholeInput* input, std::uint64_t start_line);

    // Whether a short summary line of the input names `test` with `outcome` ("FAILED", "ERROR").
    bool summary_names(std::string_view outcome, std::string_view test) const;

    // Whether the input holds a closing count line after the last of the slice's `lines` lines.
    // `closing` are the slice's own closing lines (0-based within the slice): where one of them
    // is no closing line of the input's, the slice was cut from another text, and the answer is
    // false.
    bool closes_after(std::span<const std::size_t> closing, std::size_t lines) const;

    // Whether the slice opens inside a section of tests' reports ("==== FAILURES ===="): the last
    // line before it that ends a section opens one.
    bool opens_in_test_reports() const;

    // Whether the input holds a short summary ("==== short test summary info ===="), which names
    // the failed and erroring tests.
    bool has_short_summary() const;

private:
    std::string_view census_;
    std::uint64_t start_line_ = 0;
};

}  // namespace brevora::pytest_plugin
