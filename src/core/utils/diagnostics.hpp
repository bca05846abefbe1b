// Leveled diagnostic events and named spans, delivered to an installed sink (none by default), and
// the one writer of the lines that go to standard error.
#pragma once

#include <fmt/format.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

namespace brevora {

// Ordered from the most to the least severe; a sink admits every level up to its maximum.
enum class DiagLevel : std::uint8_t { Error = 1, Warn = 2, Info = 3, Debug = 4, Trace = 5 };

// One open span. Target and name must outlive the span (string literals in practice).
struct DiagSpanFrame {
  std::string_view target;
  std::string_view name;
  DiagLevel level;
};

struct DiagEvent {
  DiagLevel level;
  std::string_view target;
  std::string_view message;
  std::span<const DiagSpanFrame> spans;  // the current thread's open spans, outermost first
};

// Receives events and span transitions from any thread, concurrently; it must be thread-safe.
class DiagnosticSink {
 public:
  virtual ~DiagnosticSink() = default;
  virtual void on_event(const DiagEvent& event) = 0;
  // `spans` includes the entered (or exited) span as its last frame.
  virtual void on_span_enter(std::span<const DiagSpanFrame> spans) { (void)spans; }
  virtual void on_span_exit(std::span<const DiagSpanFrame> spans) { (void)spans; }
};

namespace detail {
// 0 while no sink is installed, else the most verbose level the sink admits.
inline std::atomic<std::uint8_t> g_diag_max_level{0};
}  // namespace detail

// Installs `sink` for events and spans up to `max_level`; a null sink turns diagnostics off.
void set_diagnostic_sink(std::shared_ptr<DiagnosticSink> sink, DiagLevel max_level = DiagLevel::Trace);

// One relaxed load: whether an event or span of `level` would reach a sink.
inline bool diag_enabled(DiagLevel level) noexcept {
  return static_cast<std::uint8_t>(level) <= detail::g_diag_max_level.load(std::memory_order_relaxed);
}

// Delivers a finished message when the level is enabled. Prefer the BV_* macros, which format only
// then.
void diag_emit(DiagLevel level, std::string_view target, std::string_view message);

// A span named after the function it covers, open for the lifetime of the object:
//   DiagSpan span{"brevora::core::compression_pipeline::methods", "compress_inner_body"};
// Costs one relaxed load when the level is not enabled.
class DiagSpan {
 public:
  DiagSpan(std::string_view target, std::string_view name, DiagLevel level = DiagLevel::Info) noexcept {
    if (diag_enabled(level)) [[unlikely]] enter(DiagSpanFrame{target, name, level});
  }
  ~DiagSpan() {
    if (entered_) [[unlikely]] exit();
  }
  DiagSpan(const DiagSpan&) = delete;
  DiagSpan& operator=(const DiagSpan&) = delete;

 private:
  void enter(const DiagSpanFrame& frame) noexcept;
  void exit() noexcept;

  bool entered_ = false;
};

// Writes `line` and a line feed to standard error as one unit, so concurrent lines never interleave.
// Write failures are ignored.
void write_stderr_line(std::string_view line) noexcept;

}  // namespace brevora

// Emit an event; the message is a fmt format string and its arguments, evaluated and formatted only
// when the level is enabled.
#define BV_DIAG(level, target, ...)                                                  \
  do {                                                                               \
    if (::brevora::diag_enabled(level)) [[unlikely]]                                 \
      ::brevora::diag_emit((level), (target), ::fmt::format(__VA_ARGS__));           \
  } while (0)
#define BV_ERROR(target, ...) BV_DIAG(::brevora::DiagLevel::Error, target, __VA_ARGS__)
#define BV_WARN(target, ...) BV_DIAG(::brevora::DiagLevel::Warn, target, __VA_ARGS__)
#define BV_INFO(target, ...) BV_DIAG(::brevora::DiagLevel::Info, target, __VA_ARGS__)
#define BV_DEBUG(target, ...) BV_DIAG(::brevora::DiagLevel::Debug, target, __VA_ARGS__)
#define BV_TRACE(target, ...) BV_DIAG(::brevora::DiagLevel::Trace, target, __VA_ARGS__)
