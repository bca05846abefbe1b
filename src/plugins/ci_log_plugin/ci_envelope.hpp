#pragma once
// The envelope of CI runner logs: an ISO time stamp ("2024-05-01T10:00:00.1234567Z ") and a
// Jenkins "[Pipeline] " prefix in front of lines, which hide the lines from the other plugins.

#include <optional>
#include <string>
#include <string_view>

namespace brevora {

// The text with every line's leading time stamp and then "[Pipeline] " removed; nothing when
// no line has either. A time stamp is a line that begins with four ASCII digits and "-", up to
// its first "Z" when a space follows that "Z" and a "T" stands among the 20 bytes before it.
// Line ends, the "\r" of CRLF lines and the presence of a final line feed are kept. One scan;
// nothing is allocated when nothing is removed.
std::optional<std::string> unwrap_ci_envelope(std::string_view text);

}  // namespace brevora
