#pragma once
// One HTTP request read from an access-log line, and the header state (CSV columns, W3C
// fields) that the reader's caller keeps from line to line.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brevora {

// Every text field is present; "-" stands for a value the line does not carry. The fields
// view the line the record was read from, fixed texts, or the record's own `made` texts, so
// a record lives no longer than its line. Records move; they are not copied.
struct AccessRecord {
    std::string_view source;   // the caller's tag, or one the layout fixes ("ALB:h2", "Envoy", "W3C")
    std::string_view time;     // the request time shortened by compact_time, or "-"
    std::string_view ip;       // client address (the X-Forwarded-For text of Envoy lines)
    std::string_view method;
    std::string_view path;     // request target; URLs of structured inputs reduced to their path
    std::string_view status;   // three digits for the line layouts
    std::string_view bytes;
    std::string_view referer;
    std::string_view ua;
    std::string_view reason;   // reason phrase, or Envoy's response flags
    std::optional<std::uint64_t> duration_ms;
    std::string_view raw;      // the line as the reader was given it (trimmed, except plain lines)
    // Texts the reader made rather than found in the line: shortened times, decoded JSON
    // strings, CSV cells, joined W3C values.
    std::unique_ptr<char[]> made;
};

// The column names of the last CSV header line, ASCII-lower-cased, in order.
using CsvHeader = std::vector<std::string>;
// The field names of the last W3C "#Fields:" line, ASCII-lower-cased, in order.
using W3cFields = std::vector<std::string>;

}  // namespace brevora
