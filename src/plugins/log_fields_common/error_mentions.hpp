#pragma once
// Which log records mention an error, and whether a record reduced to its message would lose one:
// the test that decides which JSON log records keep their whole line.

#include <string_view>

namespace brevora {

// Whether the text names an error, in any ASCII letter case and also inside a longer word, a key
// or a level: "error", "fail", "fatal", "panic", "exception", "traceback", "critical", "severe".
bool record_mentions_error(std::string_view text);

// Whether the record (a JSON object or a log line) names one of those words that `message` does
// not: {"level":"error","message":"payment failed","error":"card_declined"} reduced to
// "payment failed" would lose its level and its error, while {"level":"error","msg":"error: disk
// full"} loses nothing of the kind. Copies nothing.
bool message_drops_error(std::string_view record, std::string_view message);

}  // namespace brevora
