// The error of one plugin execution that produced no result, with its stable display codes.
// Plugins throw it from compress; the dispatcher's failure isolation logs its text.
#pragma once

#include <chrono>
#include <stdexcept>
#include <string>

namespace brevora {

// what() is the display text: "E_EXECUTION_PLUGIN_PANIC", "E_EXECUTION_TIMEOUT:<duration>",
// "E_EXECUTION_INVALID_RESULT" or "E_EXECUTION_OTHER:<detail>".
class ExecutionError : public std::runtime_error {
 public:
  enum class Kind { PluginPanic, Timeout, InvalidResult, Other };

  static ExecutionError plugin_panic();
  // A negative duration counts as zero.
  static ExecutionError timeout(std::chrono::nanoseconds duration);
  static ExecutionError invalid_result();
  static ExecutionError other(std::string detail);

  Kind kind() const { return kind_; }
  // The duration of a Timeout; zero for the other kinds.
  std::chrono::nanoseconds duration() const { return duration_; }
  // The text of Other; empty for the other kinds.
  const std::string& detail() const { return detail_; }

 private:
  ExecutionError(Kind kind, const std::string& display, std::chrono::nanoseconds duration,
                 std::string detail);

  Kind kind_;
  std::chrono::nanoseconds duration_;
  std::string detail_;
};

// A duration as "1.5s", "250ms", "12.5µs" or "800ns": the largest unit not above it, with the
// remaining nanoseconds as a fraction without trailing zeros (no point when it is zero).
std::string format_duration(std::chrono::nanoseconds duration);

}  // namespace brevora
