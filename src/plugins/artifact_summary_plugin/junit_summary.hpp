#pragma once
// The summary of a JUnit XML test report, read in one pass of the XML reader: the counts of
// the testsuite elements, build properties, and every failed, erroneous or skipped test case.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/utils/xml/xml_tag.hpp"

namespace brevora {

enum class JunitCaseStatus : std::uint8_t { Passed = 0, Failure = 1, Error = 2, Skipped = 3 };

struct JunitCase {
    std::string suite;      // the latest testsuite's name when the case began; may be empty
    std::string name;       // "unknown" without a name attribute
    std::string classname;  // may be empty
    // The last failure, error or skipped element's message (else its type), then the text read
    // after it, pieces joined by one blank; character and entity references are resolved.
    std::string message;
    double time = 0.0;      // seconds
    JunitCaseStatus status = JunitCaseStatus::Passed;
};

struct JunitSummary {
    // Cases that did not pass, in document order: closed ones, and last the one the end of the
    // text cut off.
    std::vector<JunitCase> cases;
    std::vector<std::pair<std::string, std::string>> properties;
    // Sums over the testsuite elements; `tests` falls back to the number of testcase
    // elements, `suites` to 1 when there was a test but no testsuite element.
    std::uint64_t suites = 0;
    std::uint64_t tests = 0;
    std::uint64_t failures = 0;
    std::uint64_t errors = 0;
    std::uint64_t skipped = 0;
    double time = 0.0;
};

// Nothing when the reader reports an error (mismatched end tags included), when the report holds
// no test, or when the text holds more than one report: markup after its root element, or text
// outside it other than on the text's first non-blank line.
std::optional<JunitSummary> parse_junit(std::string_view text);

// Adds the "commit", "python", "pytest", "workflow" or "hostname" property of a "property"
// element unless one of that name is there already.
void capture_junit_property(const XmlTag& element, JunitSummary& summary);

// Appends the "JUNIT|SUMMARY|" record, then "JUNIT|PROPS|", up to ten "!JUNIT|FAIL|" and
// "!JUNIT|ERROR|" records, a "JUNIT|SKIP|" sample of four and the "JUNIT|SLOW|" case, each
// when there is something to say.
void render_junit_summary(const JunitSummary& summary, std::vector<std::string>& lines);

}  // namespace brevora
