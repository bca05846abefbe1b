/*
 * Checks that diagnostic events and spans reach an installed sink with the right level, target,
 * text and span stack, that the arguments of undelivered messages are not evaluated, and that a
 * throwing sink does not reach the caller. Tests that inspect deliveries install a CapturingSink,
 * open DiagSpan scopes, emit through the BV_ macros or diag_emit, and then read the copies the
 * sink kept. The installed sink outlives a test body, so the fixture removes it afterwards. The
 * last test uses no sink: it points the stderr descriptor at a temporary file and counts the lines
 * that concurrent writers left there.
 */
#include "core/utils/diagnostics.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "test_support.hpp"

namespace brevora {
namespace {

using testing_support::run_on_threads;

constexpr const char* kPipeline = "brevora::core::compression_pipeline::methods";
constexpr const char* kDispatcher = "brevora::core::plugin_dispatcher::methods";

// Owns its strings, so a test can read an event long after the callback that delivered it has
// returned.
struct Captured {
  DiagLevel level;
  std::string target;
  std::string message;
  std::string spans;  // span names joined with "/"
};

// Keeps the order of the frames, outermost first, so a nested span reads "outer/inner"; an empty
// stack gives "".
std::string join_spans(std::span<const DiagSpanFrame> spans) {
  std::string joined;
  for (const auto& frame : spans) {
    if (!joined.empty()) joined += "/";
    joined += frame.name;
  }
  return joined;
}

// The callbacks lock because several threads may report at once. Tests read the two vectors
// without the lock, so they must do so only when no thread is still emitting.
class CapturingSink : public DiagnosticSink {
 public:
  void on_event(const DiagEvent& event) override {
    std::lock_guard lock(mutex_);
    events.push_back({event.level, std::string(event.target), std::string(event.message), join_spans(event.spans)});
  }
  void on_span_enter(std::span<const DiagSpanFrame> spans) override {
    std::lock_guard lock(mutex_);
    transitions.push_back("enter " + join_spans(spans));
  }
  void on_span_exit(std::span<const DiagSpanFrame> spans) override {
    std::lock_guard lock(mutex_);
    transitions.push_back("exit " + join_spans(spans));
  }

  std::vector<Captured> events;
  std::vector<std::string> transitions;

 private:
  std::mutex mutex_;
};

class Diagnostics : public ::testing::Test {
 protected:
  // Without this a sink installed by one test would still receive the events of the next one.
  void TearDown() override { set_diagnostic_sink(nullptr); }
};

// Counts how often a message argument was really evaluated. It is a plain int, so counted()
// belongs in single-threaded tests only.
int g_formatted = 0;
int counted(int value) {
  ++g_formatted;
  return value;
}

TEST_F(Diagnostics, NothingIsEvaluatedOrDeliveredWithoutASink) {
  g_formatted = 0;
  for (DiagLevel level : {DiagLevel::Error, DiagLevel::Warn, DiagLevel::Info, DiagLevel::Debug, DiagLevel::Trace}) {
    EXPECT_FALSE(diag_enabled(level));
  }
  {
    DiagSpan span{kPipeline, "compress_inner_body"};
    BV_ERROR(kPipeline, "value {}", counted(1));
    BV_TRACE(kPipeline, "value {}", counted(2));
  }
  EXPECT_EQ(g_formatted, 0);

  // A sink that was removed again receives nothing either.
  auto sink = std::make_shared<CapturingSink>();
  // The test keeps its own shared_ptr, so the sink can still be inspected after it was
  // uninstalled.
  set_diagnostic_sink(sink);
  set_diagnostic_sink(nullptr);
  {
    DiagSpan span{kPipeline, "compress_inner_body"};
    BV_WARN(kPipeline, "dropped {}", counted(3));
    diag_emit(DiagLevel::Error, kPipeline, "dropped too");
  }
  EXPECT_EQ(g_formatted, 0);
  EXPECT_TRUE(sink->events.empty());
  EXPECT_TRUE(sink->transitions.empty());
}

TEST_F(Diagnostics, SinkReceivesLevelTargetMessageAndSpanStack) {
  auto sink = std::make_shared<CapturingSink>();
  set_diagnostic_sink(sink);
  {
    // The outer span passes a level explicitly and the inner one relies on the default; under the
    // default maximum both must show up in the stack.
    DiagSpan outer{kPipeline, "compress_inner_body", DiagLevel::Debug};
    BV_INFO(kPipeline, "Loaded {} framework configs", 3);
    {
      DiagSpan inner{kDispatcher, "execute_plugin"};
      BV_WARN(kDispatcher, "plugin '{}' execution error: {}", "json", "E_EXECUTION_PLUGIN_PANIC");
    }
    // diag_emit takes a finished message, while the macros format theirs. By now the inner span is
    // closed, so the stack is back to the outer name alone.
    diag_emit(DiagLevel::Debug, kPipeline, "two-tier peel_miss");
  }
  BV_ERROR("brevora::core::error_isolation::methods", "outside");

  // Must be an ASSERT: the loop below indexes the events by position and would read past the end
  // if one were missing.
  ASSERT_EQ(sink->events.size(), 4u);
  const std::vector<std::tuple<DiagLevel, std::string, std::string, std::string>> expected = {
      {DiagLevel::Info, kPipeline, "Loaded 3 framework configs", "compress_inner_body"},
      {DiagLevel::Warn, kDispatcher, "plugin 'json' execution error: E_EXECUTION_PLUGIN_PANIC",
       "compress_inner_body/execute_plugin"},
      {DiagLevel::Debug, kPipeline, "two-tier peel_miss", "compress_inner_body"},
      {DiagLevel::Error, "brevora::core::error_isolation::methods", "outside", ""},
  };
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const auto& [level, target, message, spans] = expected[i];
    EXPECT_EQ(sink->events[i].level, level) << i;
    EXPECT_EQ(sink->events[i].target, target) << i;
    EXPECT_EQ(sink->events[i].message, message) << i;
    EXPECT_EQ(sink->events[i].spans, spans) << i;
  }
  // The exit report still contains the span that is closing, which is why enter and exit carry the
  // same path.
  EXPECT_EQ(sink->transitions,
            (std::vector<std::string>{"enter compress_inner_body", "enter compress_inner_body/execute_plugin",
                                      "exit compress_inner_body/execute_plugin", "exit compress_inner_body"}));
}

TEST_F(Diagnostics, MaximumLevelFiltersEventsAndSpans) {
  struct Case {
    DiagLevel max;
    std::vector<DiagLevel> admitted;
  };
  const std::vector<DiagLevel> all = {DiagLevel::Error, DiagLevel::Warn, DiagLevel::Info, DiagLevel::Debug,
                                      DiagLevel::Trace};
  for (const Case& c : {Case{DiagLevel::Error, {DiagLevel::Error}},
                        Case{DiagLevel::Warn, {DiagLevel::Error, DiagLevel::Warn}},
                        Case{DiagLevel::Info, {DiagLevel::Error, DiagLevel::Warn, DiagLevel::Info}},
                        Case{DiagLevel::Trace, all}}) {
    auto sink = std::make_shared<CapturingSink>();
    set_diagnostic_sink(sink, c.max);
    g_formatted = 0;
    for (DiagLevel level : all) {
      // The span takes the level of its event, so the filter admits or drops both together.
      DiagSpan span{kPipeline, "classifier", level};
      BV_DIAG(level, kPipeline, "{}", counted(static_cast<int>(level)));
    }
    std::vector<DiagLevel> got;
    for (const auto& event : sink->events) {
      got.push_back(event.level);
      EXPECT_EQ(event.spans, "classifier");  // the event's own span passed the same filter
    }
    EXPECT_EQ(got, c.admitted);
    EXPECT_EQ(g_formatted, static_cast<int>(c.admitted.size()));  // filtered messages are never built
    // One enter and one exit per admitted span: a maximum of Warn admits two levels and so gives
    // four transitions.
    EXPECT_EQ(sink->transitions.size(), 2 * c.admitted.size());
  }
}

TEST_F(Diagnostics, SpanOpenedBeforeTheSinkIsNotReportedOnClose) {
  auto sink = std::make_shared<CapturingSink>();
  {
    // Opened while no sink is installed, so it stays out of the stack even for events emitted
    // after the sink arrives.
    DiagSpan before{kPipeline, "before_sink"};
    set_diagnostic_sink(sink);
    // Destroyed before the span above, as locals go in reverse order; its exit is therefore the
    // last transition, and closing the earlier span must add none.
    DiagSpan after{kPipeline, "after_sink"};
    BV_INFO(kPipeline, "inside");
  }
  BV_INFO(kPipeline, "outside");
  ASSERT_EQ(sink->events.size(), 2u);
  EXPECT_EQ(sink->events[0].spans, "after_sink");
  EXPECT_EQ(sink->events[1].spans, "");
  EXPECT_EQ(sink->transitions, (std::vector<std::string>{"enter after_sink", "exit after_sink"}));
}

TEST_F(Diagnostics, ThrowingSinkDoesNotDisturbTheCaller) {
  struct ThrowingSink : DiagnosticSink {
    void on_event(const DiagEvent&) override { throw std::runtime_error("sink broke"); }
    void on_span_enter(std::span<const DiagSpanFrame>) override { throw std::runtime_error("sink broke"); }
  };
  set_diagnostic_sink(std::make_shared<ThrowingSink>());
  // The span is opened and closed inside the lambda, so the check covers the throwing enter, the
  // throwing event and the unwinding of the scope.
  auto report = [] {
    DiagSpan span{kPipeline, "compress_inner_body"};
    BV_ERROR(kPipeline, "boom");
  };
  EXPECT_NO_THROW(report());
}

TEST_F(Diagnostics, ThreadsKeepTheirOwnSpanStacks) {
  auto sink = std::make_shared<CapturingSink>();
  set_diagnostic_sink(sink);
  constexpr int kThreads = 8;
  const char* names[kThreads] = {"w0", "w1", "w2", "w3", "w4", "w5", "w6", "w7"};
  run_on_threads(kThreads, [&](int t) {
    for (int i = 0; i < 200; ++i) {
      DiagSpan span{kPipeline, names[t]};
      DiagSpan inner{kPipeline, "slice"};
      // The message is the thread number, which lets the check below work out which outer span
      // name the event must carry.
      BV_DEBUG(kPipeline, "{}", t);
    }
  });
  ASSERT_EQ(sink->events.size(), static_cast<std::size_t>(kThreads * 200));
  std::map<std::string, int> per_thread;
  for (const auto& event : sink->events) {
    // An event with message "3" must have the stack "w3/slice"; a stack shared between threads
    // would mix in other names.
    EXPECT_EQ(event.spans, std::string(names[std::stoi(event.message)]) + "/slice");
    ++per_thread[event.message];
  }
  for (const auto& [thread, count] : per_thread) EXPECT_EQ(count, 200) << thread;
}

TEST_F(Diagnostics, ConcurrentStderrLinesNeverInterleave) {
  std::FILE* capture = std::tmpfile();
  ASSERT_NE(capture, nullptr);
  // Keeps a second descriptor for the real stderr, so that it can be put back once the capture is
  // done.
  const int saved = dup(STDERR_FILENO);
  ASSERT_GE(saved, 0);
  ASSERT_GE(dup2(fileno(capture), STDERR_FILENO), 0);

  constexpr int kThreads = 8;
  constexpr int kLines = 200;
  run_on_threads(kThreads, [&](int t) {
    // Thread 0 fills its line with 300 times "a", thread 7 with "h". A line mixed from two threads
    // would therefore match none of the expected ones.
    const std::string line = "[BV_MON] event=end scope=thread" + std::to_string(t) + " " + std::string(300, 'a' + t);
    for (int i = 0; i < kLines; ++i) write_stderr_line(line);
  });
  // An empty line must still write its line feed; it shows up below as the key "".
  write_stderr_line("");
  // Stderr has to be restored before the checks, or their failure output would go into the capture
  // file.
  dup2(saved, STDERR_FILENO);
  close(saved);

  std::rewind(capture);
  std::string all;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, capture)) > 0;) all.append(buffer, n);
  std::fclose(capture);

  std::map<std::string, int> counts;
  std::size_t begin = 0;
  for (std::size_t end; (end = all.find('\n', begin)) != std::string::npos; begin = end + 1) {
    ++counts[all.substr(begin, end - begin)];
  }
  // After the loop begin stands one past the last line feed, so it equals the size only if no
  // unfinished line follows.
  EXPECT_EQ(begin, all.size()) << "output must end with a line feed";
  // Eight distinct thread lines and the empty one. A torn line would add a key of its own and make
  // the count wrong.
  ASSERT_EQ(counts.size(), static_cast<std::size_t>(kThreads + 1));
  EXPECT_EQ(counts[""], 1);
  for (int t = 0; t < kThreads; ++t) {
    const std::string line = "[BV_MON] event=end scope=thread" + std::to_string(t) + " " + std::string(300, 'a' + t);
    EXPECT_EQ(counts[line], kLines) << "thread " << t;
  }
}

}  // namespace
}  // namespace brevora
