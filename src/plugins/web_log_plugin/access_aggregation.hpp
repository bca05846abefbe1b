#pragma once
// The aggregated form of a whole access log: its unrecognised lines as they stand, then summary
// lines and ranked lists, the v3 block (token dictionaries, routines, scans, bursts) and the
// error and slow-request lines.

#include <optional>
#include <string>
#include <string_view>

#include "plugins/web_log_plugin/access_line_patterns.hpp"
#include "plugins/web_log_plugin/combined_matches.hpp"

namespace brevora {

// The aggregated text of `text`, built stage by stage: split, refusal, statistics, passthrough
// lines, the single health summary line when it applies (which ends the text), patterns, tokens,
// summary block, v3 block, anomaly lines, slow lines. None when fewer than two lines are access
// records or a record has a 1xx status or a 3xx other than 304.
std::optional<std::string> compress_access_records(const AccessLinePatterns& patterns, std::string_view text,
                                                   CombinedMatches* found = nullptr);

}  // namespace brevora
