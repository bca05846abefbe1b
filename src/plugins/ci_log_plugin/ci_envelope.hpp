#pragma once
// The envelope of CI runner logs: an ISO time stamp ("2024-05-01T10:00:00.1234567Z ") and a
// Jenkins "[Pipeline] " prefix in front of lines, which hide the lines from the other plugins.

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace brevora {

// What comes off the front of a line.
enum class CiLinePrefixes {
    StampsAndJenkins,  // the time stamp, then "[Pipeline] "
    Stamps,            // the time stamp only: "[Pipeline] { (Build)" still opens a stage
};

// The text with every line's leading CI time stamp (and, as asked, then "[Pipeline] ") removed;
// nothing when no line has either. A time stamp is a line that begins with four ASCII digits and
// "-", up to its first "Z" when a space follows that "Z" and a "T" stands among the 20 bytes
// before it. It is a CI time stamp in the runner's own form (date, "T", time with seven fraction
// digits, "Z", one blank: "2024-05-01T10:00:00.1234567Z "), or in any form in a text that holds
// a CI provider's marker (has_ci_provider_marker); other logs keep their stamps. Line ends, the
// "\r" of CRLF lines and the presence of a final line feed are kept. One scan (and one search for
// a provider's marker when a stamp of another form is found); nothing is allocated when nothing
// is removed.
std::optional<std::string> unwrap_ci_envelope(std::string_view text,
                                              CiLinePrefixes prefixes = CiLinePrefixes::StampsAndJenkins);

// The literals without one of which unwrap_ci_envelope removes nothing: the "Z " that ends a time
// stamp and the Jenkins prefix.
std::span<const std::string_view> ci_envelope_literals() noexcept;

}  // namespace brevora
