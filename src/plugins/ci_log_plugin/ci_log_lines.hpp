#pragma once
// What becomes of each line of a CI log in its compact form: a runner line is told by the
// records, a step that closed and passed is told by its step record, and every other line stays
// as written, in its place: a step that never closes, output outside any step, and the output of a
// step that failed.

#include <cstdint>
#include <span>
#include <string_view>

namespace brevora {

enum class CiLineFate : std::uint8_t {
    Kept,       // stays as written
    Header,     // a runner's opening line whose frame never closes: it names its step and stays as
                // written
    Folded,     // a runner line, told by the records
    Collapsed,  // a line of a step that closed and passed, told by its step record
};

// A line of a CI log: as the compaction reads it (without its line end and terminal escapes) and
// as the log holds it (with its line end).
struct CiLogLine {
    std::string_view text;
    std::string_view written;
    CiLineFate fate = CiLineFate::Kept;
};

// Sets the fate of each line. A runner's opening line (read_runner_line) and its closing line are
// folded when they pair up (the latest open frame of the family and key), as is every other
// runner line; an opening line that nothing closes stays. With `collapse_passing_steps`, the lines
// between a step's opening and closing lines (parse_step_name names the step) are collapsed
// when none of them is an error line (is_ci_error_line) or a test result with failures. A line
// that names a step without being a runner line ("Run make", "--- Build") is kept. Linear in the
// lines.
void settle_ci_line_fates(std::span<CiLogLine> lines, bool collapse_passing_steps);

// Whether the line stays in the compact form.
constexpr bool stays_as_written(CiLineFate fate) noexcept {
    return fate == CiLineFate::Kept || fate == CiLineFate::Header;
}

}  // namespace brevora
