#pragma once
// Regroups a log in which several jobs print in turn: every line gets a stream key, lines are
// buffered per stream and released stream by stream, each in its own order.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/output_record/pipeline_config.hpp"
#include "core/utils/regex.hpp"

namespace brevora {

// A pattern whose capture group names a stream: the key is "{name}:{group text}".
struct StreamPattern {
    std::string_view name;
    const Regex* regex;
    std::size_t group;
};

// The built-in stream patterns (Xcode targets, make jobs, shell traces, logcat processes,
// bracket tags), built once per process.
const std::vector<StreamPattern>& default_stream_patterns();

// The key of a build command's line: "build_target:{target}|{source}", or with one of the two;
// nothing when the line names no build tool or neither item is found.
std::optional<std::string> build_command_key(std::string_view line);

// Used by one thread. Every pushed line comes back exactly once, from push_line or flush.
class LogReorderer {
public:
    explicit LogReorderer(const LogReorderConfig& config);

    // The lines to process now: the line itself when reordering is off, the lines of evicted
    // streams when the buffers grew past max_buffered_lines, else nothing.
    std::vector<std::string> push_line(std::string line);
    // Every buffered line, stream by stream; the reorderer is empty afterwards.
    std::vector<std::string> flush();

    // The stream that receives the next line.
    const std::string& current_stream() const noexcept { return current_stream_; }
    std::uint64_t buffered_lines() const noexcept { return buffered_lines_; }

private:
    // The stream key of a line that is not a continuation line, or nothing.
    std::optional<std::string> stream_key(std::string_view line) const;
    std::vector<std::string> evict_older_streams();

    std::vector<std::string> stream_order_;
    std::string current_stream_ = "default";
    LogReorderConfig config_;
    std::unordered_map<std::string, std::vector<std::string>> stream_buffers_;
    std::uint64_t buffered_lines_ = 0;
};

}  // namespace brevora
