#pragma once
// The summary of a SARIF log (a JSON object whose "runs" hold each analysis run's tool,
// invocations and results): counts by level, failed invocations, the first results and rules.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brevora {

struct SarifResult {
    std::optional<std::uint64_t> line;  // start line of the first location
    std::string level;                  // ASCII-lowercased; "warning" when the result has none
    std::string rule;                   // "unknown" when the result has no rule id
    std::string location;               // URI of the first location, or "?"
    std::string message;                // blank runs collapsed; may be empty
};

struct SarifSummary {
    std::vector<std::string> tools;  // distinct driver names, in order of first appearance
    std::uint64_t runs = 0;
    std::uint64_t results = 0;
    // Results per level; any other level counts as a warning.
    std::uint64_t error = 0;
    std::uint64_t warning = 0;
    std::uint64_t note = 0;
    std::uint64_t none = 0;
    std::uint64_t invocations_ok = 0;
    std::uint64_t invocations_failed = 0;    // "executionSuccessful" is the boolean false
    std::vector<std::string> failed_commands;  // the first three command lines of failed invocations
    std::vector<SarifResult> kept_results;     // the first twelve results
    std::map<std::string, std::uint64_t> rule_counts;
};

// Nothing when the text is not exactly one JSON value (nested at most 128 deep) or has no
// "runs" array; members of another type than expected count as absent.
std::optional<SarifSummary> parse_sarif(std::string_view text);

// Appends the "SARIF|SUMMARY|" record, a "!SARIF|EXEC|" record per failed command, a
// "!SARIF|RESULT|" record per kept result and the "SARIF|RULES|" record of the six most
// frequent rules.
void render_sarif_summary(const SarifSummary& summary, std::vector<std::string>& lines);

}  // namespace brevora
