#pragma once
// The digest of a Gradle build log: Gradle's task lines become one "[GRADLE] tasks=..." line with
// the tasks counted by outcome, its downloads a count, its notices and advice go; every other line
// stays as written, in its place.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace brevora {

// The digest: Gradle's lines in its own forms ("> Task :app:compileKotlin UP-TO-DATE",
// "Download https://...", the actionable-tasks line that gives the counts, its daemon notices and
// its advice after a failure) go; in the first task line's place stand the summary, the count of
// downloads and the failed tasks. Blank lines go; the first line stays whatever it is. A copy of
// the text when it has fewer than five task lines or when the digest would be longer than it.
std::string optimize_generic_gradle(std::string_view text);

// The counts of Gradle's closing "N actionable tasks: 3 executed, 9 up-to-date" line (trimmed);
// labels that do not occur count 0. Nothing for another line, or when a count does not fit 64 bits.
struct ActionableTasks {
    std::uint64_t executed = 0;
    std::uint64_t up_to_date = 0;
    std::uint64_t from_cache = 0;
    std::uint64_t skipped = 0;
};
std::optional<ActionableTasks> parse_actionable_summary(std::string_view line);

}  // namespace brevora
