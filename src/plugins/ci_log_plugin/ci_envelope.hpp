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

// The text with the leading CI time stamps of the runner's own lines removed, when the text is a CI
// run (holds_ci_run); nothing when it is none or no such line has a stamp. The runner's own lines
// are those whose stamp has a form that the stamps in front of its runner lines show (as long,
// digits where they have digits, the other bytes alike): the lines of a program whose log was
// pasted into the run, or into which the run's lines were pasted, keep their stamps, and so do
// all lines of a run whose runner lines bear none. Other logs keep their stamps, also those in the
// runner's own form ("2024-05-01T10:00:00.1234567Z ", .NET's round-trip form), and also where a
// line names a CI service or quotes a workflow command. Jenkins' "[Pipeline] " prefixes stay:
// "[Pipeline] { (Build)" opens a stage and "[Pipeline] }" ends it. Line ends, the "\r" of CRLF
// lines and the presence of a final line feed are kept. One scan (and one reading of the runner's
// lines when a stamp is found); nothing is allocated for a text without a stamp or that is no CI
// run.
std::optional<std::string> unwrap_ci_envelope(std::string_view text);

// The literal without which unwrap_ci_envelope removes nothing: the "Z " that ends a time stamp.
std::span<const std::string_view> ci_envelope_literals() noexcept;

}  // namespace brevora
