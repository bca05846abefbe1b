#pragma once
// Removing the envelopes that log collectors wrap around a text (cloud log records, CI
// timestamps and step prefixes) before the text is cut into slices.

#include <optional>
#include <string>
#include <string_view>

#include "core/plugin_dispatcher/slice_literal_scan.hpp"

namespace brevora {

class PluginDispatcher;

// At most this many envelopes are removed in a row.
inline constexpr int kMaxEnvelopeUnwraps = 5;

// Asks the dispatcher's plugins in registration order to unwrap `text`, and again on each
// unwrapped text, until none finds an envelope or five have been removed. Nothing when the
// first pass finds none. `claims`, when given, is the dispatcher's claim scan of `text`, which
// tells the first pass which plugins lack their envelope literals.
std::optional<std::string> unwrap_envelopes(const PluginDispatcher& dispatcher, std::string_view text,
                                            const ScannedOwners* claims = nullptr);

}  // namespace brevora
