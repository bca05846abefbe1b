#pragma once
// The per-line form of the web log plugin and its way back: a combined access line becomes
// "$W|A|ip|time|method|path|status|bytes|referer|agent", an nginx error line "$W|E|time|level|
// message"; decompress writes them as combined and error lines again.

#include <string>
#include <string_view>

#include "core/output_record/compression_output.hpp"
#include "plugins/web_log_plugin/access_line_patterns.hpp"
#include "plugins/web_log_plugin/combined_matches.hpp"
#include "plugins/web_log_plugin/token_dictionary.hpp"

namespace brevora {

class DictionaryManager;

// Every line of `text` followed by "\n": its access record, its error record, or the line as
// it stands. With a manager the address and the agent become "$M" references (beyond nine
// bytes) and the path its reference form, registered in that order line after line. A line
// whose time, path or referer holds "|", or with a carriage return in a field, stays as it is:
// its record would not read back.
std::string access_line_form(const AccessLinePatterns& patterns, std::string_view text, DictionaryManager* manager,
                             CombinedMatches* found = nullptr);

// A "$W|A|" record of ten fields or more as a combined line: address and agent from the token
// dictionary when they are tokens, else with their references expanded, as is the path;
// "- -" for the identity fields, "HTTP/1.1" for the protocol. False (nothing written) for a
// shorter record.
bool restore_access_record(std::string_view line, const TokenDictionary& tokens, const Dictionary& dictionary,
                           std::string& out);

// A "$W|E|" record of five fields as "time [level] 0#0: *0 message"; false for fewer fields.
bool restore_error_record(std::string_view line, std::string& out);

}  // namespace brevora
