#pragma once
// Finds a dictionary reference that survived restoring ("$P12", "$PK7", "$M3", "$C1",
// "$D4"), for the strict check of the restoring pipeline.

#include <optional>
#include <string_view>

namespace brevora {

// The first "$" followed by "PK", "C", "D", "M" or "P" and one or more ASCII digits, the
// run of ASCII letters, digits and "_" after the "$" being exactly that; "$D" references
// are passed over when `ignore_directories` is set. A view into `text`.
std::optional<std::string_view> find_leftover_reference(std::string_view text, bool ignore_directories);

}  // namespace brevora
