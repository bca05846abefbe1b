#pragma once
// The small operations that the JUnit and SARIF summaries share: attribute values of a tag,
// numbers read from them, test names, and one-line, length-capped message texts.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/utils/xml/xml_tag.hpp"

namespace brevora {

struct JunitCase;

// The unescaped value of the first attribute `name` (raw key, byte for byte) whose value
// unescapes; malformed and repeated attributes are passed over.
std::optional<std::string> xml_attr(const XmlTag& element, std::string_view name);

// The attribute as an unsigned decimal ("+" allowed); 0 when absent or not such a number.
std::uint64_t attr_usize(const XmlTag& element, std::string_view name);

// The "time" attribute as a decimal float ("inf" and "nan" included); 0.0 when absent or not
// a number.
double attr_f64(const XmlTag& element);

// The name, or "?" when it is empty.
std::string compact_junit_name(std::string_view name);

// "classname::name" when the class name is not empty, else the name; an empty one shows as "?".
std::string compact_test_name(const JunitCase& test_case);

// Line breaks become blanks, the ends are trimmed, runs of blanks and tabs become one blank.
std::string one_line(std::string_view text);

// The text when at most `limit` bytes long, else its longest prefix of at most `limit` bytes
// that ends on a character boundary, followed by "...".
std::string truncate(std::string_view text, std::size_t limit);

}  // namespace brevora
