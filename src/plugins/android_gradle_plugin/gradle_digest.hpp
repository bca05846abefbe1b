#pragma once
// The digest of a Gradle build log: the lines before the first task, one "[GRADLE] tasks=..."
// line with the tasks counted by outcome, the count of dependency downloads, the failed tasks,
// then the build result, failure report, compiler and test diagnostics and CI runner lines in
// log order, each distinct line once.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace brevora {

// The digest, or a copy of the text when it has fewer than five "> Task " lines or when the digest
// would be longer than it.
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
