#pragma once
// The envelope of CI runner logs: an ISO time stamp ("2024-05-01T10:00:00.1234567Z ") in front of
// lines, which hides the lines from the other plugins.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace brevora {

// The length of the time stamp and its blank at the start of `line`; 0 when there is none. A time
// stamp is a line that begins with four ASCII digits and "-", up to its first "Z" when a space
// follows that "Z" and a "T" stands among the 20 bytes before it.
std::size_t ci_stamp_length(std::string_view line) noexcept;

// The text with every line's leading CI time stamp removed, when the text is a CI run
// (holds_ci_run); nothing when it is none or no line has a stamp. Other logs keep their stamps,
// also those in the runner's own form ("2024-05-01T10:00:00.1234567Z ", .NET's round-trip form),
// and also where a line names a CI service or quotes a workflow command. Jenkins' "[Pipeline] "
// prefixes stay: "[Pipeline] { (Build)" opens a stage and "[Pipeline] }" ends it. Line ends, the
// "\r" of CRLF lines and the presence of a final line feed are kept. One scan (and one reading of
// the runner's lines when a stamp is found); nothing is allocated when nothing is removed.
std::optional<std::string> unwrap_ci_envelope(std::string_view text);

// The literal without which unwrap_ci_envelope removes nothing: the "Z " that ends a time stamp.
std::span<const std::string_view> ci_envelope_literals() noexcept;

}  // namespace brevora
