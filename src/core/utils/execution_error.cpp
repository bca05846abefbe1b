/*
 * Builds the errors of plugin runs through named factories, each pairing a kind with its display
 * code and the fields that belong to it. The constructor hands the display text to
 * std::runtime_error as what(), and timeouts render theirs with format_duration.
 */
#include "core/utils/execution_error.hpp"

#include <cstdint>
#include <iterator>
#include <utility>

#include <fmt/format.h>

namespace brevora {

std::string format_duration(std::chrono::nanoseconds duration) {
  struct Unit {
    uint64_t nanos;
    int digits;  // fraction digits of the unit
    const char* suffix;
  };
  static constexpr Unit kUnits[] = {
      {1'000'000'000, 9, "s"}, {1'000'000, 6, "ms"}, {1'000, 3, "\u00b5s"}, {1, 0, "ns"}};
  const uint64_t count = duration.count() < 0 ? 0 : static_cast<uint64_t>(duration.count());
  // Zero reaches no unit in the loop, so it keeps this preset and reads "0ns".
  const Unit* unit = &kUnits[std::size(kUnits) - 1];
  for (const Unit& candidate : kUnits) {
    if (count >= candidate.nanos) {
      unit = &candidate;
      break;
    }
  }
  std::string text = fmt::format("{}", count / unit->nanos);
  if (uint64_t rest = count % unit->nanos; rest != 0) {
    // Padding to the unit's width keeps leading zeros: 1'050'000 ns leaves 50'000, written
    // "050000" and cut to "05", giving "1.05ms".
    std::string fraction = fmt::format("{:0{}}", rest, unit->digits);
    fraction.erase(fraction.find_last_not_of('0') + 1);
    text += '.';
    text += fraction;
  }
  return text + unit->suffix;
}

ExecutionError::ExecutionError(Kind kind, const std::string& display, std::chrono::nanoseconds duration,
                               std::string detail)
    : std::runtime_error(display), kind_(kind), duration_(duration), detail_(std::move(detail)) {}

ExecutionError ExecutionError::plugin_panic() {
  return ExecutionError(Kind::PluginPanic, "E_EXECUTION_PLUGIN_PANIC", {}, {});
}

ExecutionError ExecutionError::timeout(std::chrono::nanoseconds duration) {
  if (duration.count() < 0) duration = {};
  return ExecutionError(Kind::Timeout, "E_EXECUTION_TIMEOUT:" + format_duration(duration), duration, {});
}

ExecutionError ExecutionError::invalid_result() {
  return ExecutionError(Kind::InvalidResult, "E_EXECUTION_INVALID_RESULT", {}, {});
}

ExecutionError ExecutionError::other(std::string detail) {
  // Built before `detail` is moved from below.
  const std::string display = "E_EXECUTION_OTHER:" + detail;
  return ExecutionError(Kind::Other, display, {}, std::move(detail));
}

}  // namespace brevora
