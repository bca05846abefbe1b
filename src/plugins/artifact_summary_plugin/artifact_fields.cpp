/*
 * Reads single attributes from XML tags and shapes names and messages for the summary records. The
 * two number readers go through xml_attr, so a missing attribute and one that does not parse both
 * become zero and add nothing to a sum. The text helpers build on each other: callers flatten a
 * message with one_line first and cap it with truncate afterwards.
 */
#include "plugins/artifact_summary_plugin/artifact_fields.hpp"

#include <algorithm>

#include "core/utils/diagnostics.hpp"
#include "core/utils/numbers.hpp"
#include "core/utils/utf8.hpp"
#include "plugins/artifact_summary_plugin/junit_summary.hpp"
#include "plugins/infra_tools_common/infra_tools_common.hpp"

namespace brevora {

namespace {

constexpr std::string_view kTarget = "brevora::plugins::artifact_summary_plugin::methods";

}  // namespace

std::optional<std::string> xml_attr(const XmlTag& element, std::string_view name) {
    const DiagSpan span{kTarget, "xml_attr", DiagLevel::Trace};
    std::optional<CowText> value = element.attribute(name);
    if (!value) return std::nullopt;
    // The result owns its bytes, so it may outlive the tag.
    return std::move(*value).into_string();
}

std::uint64_t attr_usize(const XmlTag& element, std::string_view name) {
    const DiagSpan span{kTarget, "attr_usize", DiagLevel::Trace};
    const std::optional<std::string> value = xml_attr(element, name);
    return value ? parse_u64(*value).value_or(0) : 0;
}

double attr_f64(const XmlTag& element) {
    const DiagSpan span{kTarget, "attr_f64", DiagLevel::Trace};
    const std::optional<std::string> value = xml_attr(element, "time");
    return value ? parse_f64(*value).value_or(0.0) : 0.0;
}

std::string compact_junit_name(std::string_view name) {
    const DiagSpan span{kTarget, "compact_junit_name", DiagLevel::Trace};
    return name.empty() ? std::string("?") : std::string(name);
}

std::string compact_test_name(const JunitCase& test_case) {
    const DiagSpan span{kTarget, "compact_test_name", DiagLevel::Trace};
    if (test_case.classname.empty()) return compact_junit_name(test_case.name);
    return compact_junit_name(test_case.classname) + "::" + test_case.name;
}

std::string one_line(std::string_view text) {
    const DiagSpan span{kTarget, "one_line", DiagLevel::Trace};
    std::string flat(text);
    // Each break byte gets its own blank, so "a\r\nb" holds two blanks here until the collapse
    // below leaves "a b".
    std::replace_if(flat.begin(), flat.end(), [](char c) { return c == '\n' || c == '\r'; }, ' ');
    return collapse_blank_runs(flat);
}

std::string truncate(std::string_view text, std::size_t limit) {
    const DiagSpan span{kTarget, "truncate", DiagLevel::Trace};
    if (text.size() <= limit) return std::string(text);
    // The cap covers the text alone: with a limit of 260 the result can be 263 bytes long.
    return std::string(prefix_floor(text, limit)) + "...";
}

}  // namespace brevora
