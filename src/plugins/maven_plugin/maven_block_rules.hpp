#pragma once
// The block rules of the Maven line driver: a javac warning block folds into one "[JAVAC] Warning:"
// line per distinct message, each javac error becomes a "[JAVAC] Error:" line with its explanation
// joined, and a Surefire test section becomes its "[JUNIT]" totals and failed tests.
//
// Each rule starts at a line the driver hands it and answers the text to write and the number of
// lines it takes from there; a rule that takes nothing leaves the line to the driver's next rules.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace brevora {

struct BlockRuleResult {
    std::string text;         // records, each ending in "\n"
    std::size_t taken = 0;    // lines taken from the start line on; 0 when the rule does not apply
    std::size_t walk_end = 0; // the first line the walk did not take
};

// From a line that starts with "[WARNING]" and holds ".java:[": warnings with a location are
// grouped by message (in order of first appearance), their explanation lines, other "[WARNING]"
// lines without "warnings", "[INFO]" and blank lines are dropped. Takes nothing when no line has
// a location. A walk that takes nothing from `start` takes nothing from any later line before its
// walk_end either.
BlockRuleResult compress_javac_warnings(const std::vector<std::string_view>& lines, std::size_t start);

// From a line that starts with "[ERROR]" and holds ".java" and ":[": each javac error as
// "[JAVAC] Error: <message> in <file>:<line>:<col>" (numbers beyond 32 bits as 0) with its
// two-blank explanation lines joined on the next line; other "[ERROR]" lines and javac's count line
// ("[INFO] 1 error") copied, other "[INFO]" and blank lines dropped. A "COMPILATION ERROR" line
// ends the block.
BlockRuleResult compress_javac_errors(const std::vector<std::string_view>& lines, std::size_t start);

// The Surefire test sections of one log. compress(start), from a line holding "T E S T S", writes
// "[JUNIT] Tests run: ..." from the last "[INFO] Tests run:" totals line and "[JUNIT] Failed tests:"
// with the failures listed once each; it takes nothing when those totals count no test run.
// Walks that take nothing leave marks, so that later walks over the same lines stop where they
// join one of them: many test headers in one log stay linear.
class SurefireSections {
public:
    explicit SurefireSections(const std::vector<std::string_view>& lines) : lines_(lines) {}

    BlockRuleResult compress(std::size_t start);

private:
    const std::vector<std::string_view>& lines_;
    // Per line, for each of the four walk states: bit s, a walk passed the line in state s and
    // ended without tests; bit 4 + s, a totals line was read at or after it on that walk.
    std::vector<std::uint8_t> marks_;
};

}  // namespace brevora
