/*
 * Pins the texts that ExecutionError gives through what(). Named factories build the errors, and
 * the text is a fixed code, followed for some kinds by a colon and a detail or a duration that
 * format_duration wrote.
 */
#include "core/utils/execution_error.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace brevora {
namespace {

using std::chrono::nanoseconds;

TEST(ExecutionErrorTest, DisplayTexts) {
  EXPECT_STREQ(ExecutionError::plugin_panic().what(), "E_EXECUTION_PLUGIN_PANIC");
  EXPECT_STREQ(ExecutionError::invalid_result().what(), "E_EXECUTION_INVALID_RESULT");
  EXPECT_STREQ(ExecutionError::other("boom").what(), "E_EXECUTION_OTHER:boom");
  // An empty detail keeps the colon, so the text still differs from a code without detail.
  EXPECT_STREQ(ExecutionError::other("").what(), "E_EXECUTION_OTHER:");
  EXPECT_STREQ(ExecutionError::timeout(std::chrono::milliseconds(1500)).what(), "E_EXECUTION_TIMEOUT:1.5s");

  auto other = ExecutionError::other("boom");
  EXPECT_EQ(other.kind(), ExecutionError::Kind::Other);
  EXPECT_EQ(other.detail(), "boom");
  auto timeout = ExecutionError::timeout(nanoseconds(800));
  EXPECT_EQ(timeout.kind(), ExecutionError::Kind::Timeout);
  EXPECT_EQ(timeout.duration(), nanoseconds(800));

  // Thrown and caught as a runtime_error, it keeps its display text.
  try {
    throw ExecutionError::timeout(std::chrono::milliseconds(250));
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "E_EXECUTION_TIMEOUT:250ms");
  }
}

TEST(ExecutionErrorTest, DurationUsesTheLargestUnitAndTrimsTheFraction) {
  struct Case {
    int64_t nanos;
    const char* text;
  };
  // The unit is the largest that the value reaches: 999'999 ns is short of a millisecond and
  // prints as 999.999 microseconds. Closing zeros of the fraction go, so 61'250'000'000 gives
  // "61.25s". Negative values print as zero.
  const Case cases[] = {
      {1'500'000'000, "1.5s"},
      {1'000'000'000, "1s"},
      {1'000'000'001, "1.000000001s"},
      {61'250'000'000, "61.25s"},
      {250'000'000, "250ms"},
      {1'234'567, "1.234567ms"},
      {1'000'000, "1ms"},
      {999'999, "999.999\u00b5s"},
      {12'500, "12.5\u00b5s"},
      {1'000, "1\u00b5s"},
      {800, "800ns"},
      {1, "1ns"},
      {0, "0ns"},
      {-5, "0ns"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(format_duration(nanoseconds(c.nanos)), c.text) << c.nanos;
  }
  // The same floor at zero must show through the timeout factory.
  EXPECT_STREQ(ExecutionError::timeout(nanoseconds(-5)).what(), "E_EXECUTION_TIMEOUT:0ns");
}

}  // namespace
}  // namespace brevora
