/*
 * Checks the stage monitor, which writes start and end lines for pipeline stages to stderr, and
 * the named timings, which add up counts and totals by name. Two environment variables control the
 * monitor: one turns on full output, the other sets the least duration at which an end line
 * appears. Tests set them through MonitorEnv, begin capturing stderr, run a stage in an inner
 * block and read the capture after the block, because the end line is written when the record is
 * destroyed. Stages opened by the stream reader, the slicer and the whole pipeline are checked the
 * same way.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "core/compression_pipeline/compression_pipeline.hpp"
#include "core/dictionary_manager/dictionary_manager.hpp"
#include "core/observability/named_timings.hpp"
#include "core/observability/stage_monitor.hpp"
#include "core/stream_reader/stream_reader.hpp"
#include "core/text_slicer/text_slicer.hpp"
#include "core/utils/regex.hpp"
#include "plugins/plugin_registry.hpp"

#include "test_support.hpp"

namespace brevora {
namespace {

// Sets (or unsets, with nothing) the two monitor variables for one scope and restores them.
class MonitorEnv {
public:
    // An empty optional becomes a null pointer, which means unset. An empty string is still a set
    // variable, and the tables below test the two separately.
    MonitorEnv(const std::optional<std::string>& verbose, const std::optional<std::string>& min_ms)
        : verbose_("BV_MON_VERBOSE", verbose ? verbose->c_str() : nullptr),
          min_ms_("BV_MON_MIN_MS", min_ms ? min_ms->c_str() : nullptr) {}

private:
    // Both are members, so the old values also come back when a failed ASSERT leaves the test
    // early.
    testing_support::ScopedEnv verbose_;
    testing_support::ScopedEnv min_ms_;
};

// Only "1" and "true" in any mix of cases turn it on. The value is compared as a whole: neither
// the trailing blank in "true " nor the leading zero in "01" is forgiven.
TEST(StageMonitorTest, VerboseVariable) {
    const std::vector<std::pair<std::optional<std::string>, bool>> cases = {
        {std::nullopt, false}, {"1", true},      {"true", true},   {"TRUE", true},  {"True", true},
        {"tRuE", true},        {"yes", false},   {"2", false},     {"true ", false}, {"", false},
        {"01", false},         {"\xff", false},
    };
    for (const auto& [value, on] : cases) {
        SCOPED_TRACE(value.value_or("<unset>"));
        // Lives for one round of the loop, so each case starts from the restored environment.
        MonitorEnv env(value, std::nullopt);
        EXPECT_EQ(mon_verbose_enabled(), on);
    }
}

// Accepted are decimal digits with at most one leading plus; leading zeros are fine, so "007" is
// 7. Anything else falls back to 200, including blanks, a unit, a minus sign or a lone plus.
TEST(StageMonitorTest, MinimumMillisecondsVariable) {
    // All 128 bits set, which is 2^128 - 1 and the largest value that parses. The case one above
    // it overflows and must give the default 200, neither a wrapped 0 nor the maximum.
    const UInt128 max = ~UInt128{0};
    const std::vector<std::pair<std::optional<std::string>, UInt128>> cases = {
        {std::nullopt, 200},
        {"0", 0},
        {"+50", 50},
        {"007", 7},
        {"1000", 1000},
        {"340282366920938463463374607431768211455", max},
        {"340282366920938463463374607431768211456", 200},
        {"-5", 200},
        {"5ms", 200},
        {" 5", 200},
        {"5 ", 200},
        {"", 200},
        {"+", 200},
        {"-", 200},
        {"++5", 200},
        {"\xff", 200},
    };
    for (const auto& [value, threshold] : cases) {
        SCOPED_TRACE(value.value_or("<unset>"));
        MonitorEnv env(std::nullopt, value);
        // EXPECT_TRUE sees only the bool, so the test does not need gtest to print a UInt128.
        EXPECT_TRUE(mon_min_ms() == threshold);
    }
}

// The threshold is inclusive: 200 ms is reported by default and 199 is not. Verbose wins over the
// threshold, as in the last case, where 3 ms is reported despite a minimum of 1000. A value such
// as "yes" does not count as verbose, so there the default threshold applies.
TEST(StageMonitorTest, ThresholdDecidesWhichEndsAreReported) {
    struct Case {
        std::optional<std::string> verbose, min_ms;
        UInt128 elapsed;
        bool reported;
    };
    const std::vector<Case> cases = {
        {std::nullopt, std::nullopt, 199, false}, {std::nullopt, std::nullopt, 200, true},
        {std::nullopt, "0", 0, true},             {std::nullopt, "+50", 49, false},
        {std::nullopt, "+50", 50, true},          {std::nullopt, "007", 7, true},
        {"1", std::nullopt, 0, true},             {"yes", std::nullopt, 0, false},
        {"TRUE", "1000", 3, true},
    };
    for (const Case& c : cases) {
        MonitorEnv env(c.verbose, c.min_ms);
        // The cast is for the message only; the elapsed values in the table are small enough to
        // fit.
        EXPECT_EQ(stage_end_reported(c.elapsed), c.reported)
            << c.verbose.value_or("-") << " " << c.min_ms.value_or("-") << " " << static_cast<unsigned>(c.elapsed);
    }
}

// Runs a stage that does nothing and returns what it wrote to stderr. The caller sets the
// environment first, since the monitor reads it while the stage runs.
std::string run_quick_stage() {
    testing::internal::CaptureStderr();
    {
        // The record is never used by name, but it must be a named variable: a temporary would end
        // the stage within this statement.
        StageRecord stage = stage_monitor_begin("text_slicer", "with_dict_manager");
    }
    return testing::internal::GetCapturedStderr();
}

TEST(StageMonitorTest, QuickStageIsSilentByDefault) {
    MonitorEnv env(std::nullopt, std::nullopt);
    EXPECT_EQ(run_quick_stage(), "");
}

// A threshold of 0 lets even a 0 ms stage through, yet it does not bring the start line, which
// belongs to verbose output.
TEST(StageMonitorTest, ZeroThresholdPrintsTheEndLineOnly) {
    MonitorEnv env(std::nullopt, "0");
    const std::string out = run_quick_stage();
    // The end line has a blank after the memory figure even when no fields follow, and the pattern
    // requires it. The figure is a difference and can be negative.
    EXPECT_TRUE(Regex(R"(^\[BV_MON\] event=end scope=text_slicer action=with_dict_manager elapsed_ms=0 )"
                      R"(mem_avail_delta_bytes=-?\d+ \n$)")
                    .is_match(out))
        << out;
}

// The minimum of 100000 ms is far above what the stage takes, so the end line can only come from
// the verbose setting.
TEST(StageMonitorTest, VerbosePrintsStartAndEnd) {
    MonitorEnv env("True", "100000");
    const std::string out = run_quick_stage();
    EXPECT_TRUE(Regex(R"(^\[BV_MON\] event=start scope=text_slicer action=with_dict_manager\n)"
                      R"(\[BV_MON\] event=end scope=text_slicer action=with_dict_manager elapsed_ms=\d+ )"
                      R"(mem_avail_delta_bytes=-?\d+ \n$)")
                    .is_match(out))
        << out;
}

TEST(StageMonitorTest, DefaultThresholdReportsASlowStage) {
    MonitorEnv env(std::nullopt, std::nullopt);
    testing::internal::CaptureStderr();
    // Taken before the stage begins, and the end time is taken after it is over, so the measured
    // span encloses the stage's own.
    const auto start = std::chrono::steady_clock::now();
    {
        StageRecord stage = stage_monitor_begin("stream_reader", "iter_lines");
        // Fields are added while the stage is open and appear at the end of its end line.
        push_field_pair(stage, "source_size", 42);
        // Just over the default threshold of 200 ms. A shorter sleep could leave the stage
        // unreported.
        std::this_thread::sleep_for(std::chrono::milliseconds(205));
    }
    const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    const std::string out = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(Regex(R"(^\[BV_MON\] event=end scope=stream_reader action=iter_lines elapsed_ms=\d+ )"
                      R"(mem_avail_delta_bytes=-?\d+ source_size=42\n$)")
                    .is_match(out))
        << out;
    // The stage's own time: at least the sleep, at most what the test waited for it.
    const std::size_t at = out.find("elapsed_ms=");
    // Without the key, the offset below would point to a meaningless place, so the test stops
    // here.
    ASSERT_NE(at, std::string::npos) << out;
    // 11 is the length of "elapsed_ms="; stol then reads the digits and stops at the blank after
    // them.
    const long elapsed = std::stol(out.substr(at + 11));
    EXPECT_GE(elapsed, 205) << out;
    EXPECT_LE(elapsed, waited.count()) << out;
}

// The sizes are byte counts: "hello" gives 5 for both stages. The pattern is anchored at both
// ends, so it also fixes the order of the two lines and rules out any other output.
TEST(StageMonitorTest, ReaderStagesCarryTheirFields) {
    MonitorEnv env(std::nullopt, "0");
    testing::internal::CaptureStderr();
    StreamReader reader = StreamReader::from_str_owned("hello");
    reader.iter_lines();
    const std::string out = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(Regex(R"(^\[BV_MON\] event=end scope=stream_reader action=from_str_owned elapsed_ms=\d+ )"
                      R"(mem_avail_delta_bytes=-?\d+ input_bytes=5\n)"
                      R"(\[BV_MON\] event=end scope=stream_reader action=iter_lines elapsed_ms=\d+ )"
                      R"(mem_avail_delta_bytes=-?\d+ source_size=5\n$)")
                    .is_match(out))
        << out;
}

// The sequential body reads every chunk through a reader of its own: besides the input's
// reader, one reader stage and one line walk per chunk (here the whole input is one chunk).
TEST(StageMonitorTest, SequentialBodyReadsEachChunkThroughAReader) {
    MonitorEnv env("1", std::nullopt);
    std::string text;
    // Adds whole lines until the text has at least 3000 bytes; the running number makes every line
    // different.
    for (int n = 0; text.size() < 3000; ++n) text += "plain line " + std::to_string(n) + " of text\n";
    CompressionPipeline pipeline(PipelineConfig{}, default_plugins());
    testing::internal::CaptureStderr();
    pipeline.compress(text);
    const std::string out = testing::internal::GetCapturedStderr();
    // Counts the matches of a pattern in the captured output, which also holds lines of other
    // stages that this test ignores.
    const auto count = [&](const std::string& pattern) {
        const Regex regex(pattern);
        std::size_t n = 0;
        for ([[maybe_unused]] const RegexMatch& line : regex.find_iter(out)) ++n;
        return n;
    };
    const std::string size = std::to_string(text.size());
    // The size and the line feed close the pattern, so a longer number that merely begins with the
    // same digits is not counted. The two matches are the reader of the input and the reader of
    // its single chunk.
    EXPECT_EQ(count(R"(event=end scope=stream_reader action=from_str_owned elapsed_ms=\d+ )"
                    R"(mem_avail_delta_bytes=-?\d+ input_bytes=)" + size + "\n"),
              2u)
        << out;
    // One walk, not two: only the chunk's reader goes through its lines.
    EXPECT_EQ(count(R"(event=end scope=stream_reader action=iter_lines elapsed_ms=\d+ )"
                    R"(mem_avail_delta_bytes=-?\d+ source_size=)" + size + "\n"),
              1u)
        << out;
}

// The slicer is destroyed before the output is read, and the anchored pattern leaves room for just
// the two lines, so its destruction must not write anything.
TEST(StageMonitorTest, SlicerConstructionIsAStageWithoutFields) {
    MonitorEnv env("1", std::nullopt);
    testing::internal::CaptureStderr();
    {
        TextSlicer slicer = TextSlicer::with_dict_manager(true, 1, std::make_shared<DictionaryManager>());
    }
    const std::string out = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(Regex(R"(^\[BV_MON\] event=start scope=text_slicer action=with_dict_manager\n)"
                      R"(\[BV_MON\] event=end scope=text_slicer action=with_dict_manager elapsed_ms=\d+ )"
                      R"(mem_avail_delta_bytes=-?\d+ \n$)")
                    .is_match(out))
        << out;
}

// The second value is 2^64 - 1, which would come out as -1 if it were printed as a signed number.
TEST(StageMonitorTest, SeveralFieldsAreSpaceSeparatedInOrder) {
    MonitorEnv env(std::nullopt, "0");
    testing::internal::CaptureStderr();
    {
        StageRecord stage = stage_monitor_begin("s", "a");
        push_field_pair(stage, "first", 1);
        push_field_pair(stage, "second", 18446744073709551615ULL);
    }
    const std::string out = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(Regex(R"( first=1 second=18446744073709551615\n$)").is_match(out)) << out;
}

// Unwinding destroys the record before the handler is entered, so the end line is already written
// when the test reads the output.
TEST(StageMonitorTest, StageLeftByAnExceptionStillEnds) {
    MonitorEnv env(std::nullopt, "0");
    testing::internal::CaptureStderr();
    try {
        StageRecord stage = stage_monitor_begin("stream_reader", "from_str_owned");
        throw std::runtime_error("boom");
    } catch (const std::runtime_error&) {
    }
    const std::string out = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(out.starts_with("[BV_MON] event=end scope=stream_reader action=from_str_owned ")) << out;
}

// After an explicit end the destructor still runs when the block closes, and it must not write a
// second line. One line feed in the output means one report.
TEST(StageMonitorTest, ExplicitEndReportsOnce) {
    MonitorEnv env(std::nullopt, "0");
    testing::internal::CaptureStderr();
    {
        StageRecord stage = stage_monitor_begin("s", "once");
        stage_monitor_end(stage);
    }
    const std::string out = testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
}

// The timings outlive a single test, so each test uses names of its own and one that is never
// recorded. An unknown name gives no entry at all, not one with zeros.
TEST(NamedTimingTest, CountsAndTotalsPerName) {
    EXPECT_FALSE(named_timing("named_timing_test_never").has_value());
    record_named_timing("named_timing_test_a", 3);
    record_named_timing("named_timing_test_a", 4);
    // Adds five calls at once with a total of 2^80, which a 64-bit total could not hold.
    add_named_timings("named_timing_test_b", 5, UInt128{1} << 80);
    const std::optional<NamedTiming> a = named_timing("named_timing_test_a");
    ASSERT_TRUE(a.has_value());
    EXPECT_EQ(a->count, 2u);
    EXPECT_TRUE(a->total == 7);
    const std::optional<NamedTiming> b = named_timing("named_timing_test_b");
    ASSERT_TRUE(b.has_value());
    EXPECT_EQ(b->count, 5u);
    EXPECT_TRUE(b->total == UInt128{1} << 80);
}

// Four threads with 1000 records of 2 each must give a count of 4000 and a total of 8000. An
// update lost between threads would make either number smaller.
TEST(NamedTimingTest, ConcurrentRecordsAllCount) {
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([] {
            for (int i = 0; i < 1000; ++i) record_named_timing("named_timing_test_threads", 2);
        });
    }
    // All threads have to finish before the entry is read, otherwise the totals could still be
    // growing.
    for (std::thread& thread : threads) thread.join();
    const std::optional<NamedTiming> entry = named_timing("named_timing_test_threads");
    ASSERT_TRUE(entry.has_value());
    EXPECT_EQ(entry->count, 4000u);
    EXPECT_TRUE(entry->total == 8000);
}

}  // namespace
}  // namespace brevora
