/*
 * Hands events and span changes to one installed sink and keeps a stack of open spans for each
 * thread. A separate atomic level is the cheap gate tested before an event is built or a span
 * entered. Each delivery holds its own shared_ptr, so replacing the sink elsewhere cannot destroy
 * it during the call.
 */
#include "core/utils/diagnostics.hpp"

#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <vector>

namespace brevora {

namespace {

std::atomic<std::shared_ptr<DiagnosticSink>> g_sink;

// The open spans of this thread, outermost first.
std::vector<DiagSpanFrame>& span_stack() {
  thread_local std::vector<DiagSpanFrame> stack;
  return stack;
}

std::mutex g_stderr_mutex;

}  // namespace

void set_diagnostic_sink(std::shared_ptr<DiagnosticSink> sink, DiagLevel max_level) {
  if (sink) {
    g_sink.store(std::move(sink));
    detail::g_diag_max_level.store(static_cast<std::uint8_t>(max_level), std::memory_order_relaxed);
  } else {
    detail::g_diag_max_level.store(0, std::memory_order_relaxed);
    g_sink.store(nullptr);
  }
}

// A sink that fails is not allowed to break the operation that reported to it.
void diag_emit(DiagLevel level, std::string_view target, std::string_view message) {
  if (!diag_enabled(level)) return;
  const std::shared_ptr<DiagnosticSink> sink = g_sink.load();
  // Level and sink are separate atomics, so the level can read as enabled while no sink is set.
  if (!sink) return;
  try {
    sink->on_event(DiagEvent{level, target, message, span_stack()});
  } catch (...) {
  }
}

void DiagSpan::enter(const DiagSpanFrame& frame) noexcept {
  auto& stack = span_stack();
  stack.push_back(frame);
  // Set even without a sink, so that each push gets its pop.
  entered_ = true;
  if (const std::shared_ptr<DiagnosticSink> sink = g_sink.load()) {
    try {
      sink->on_span_enter(stack);
    } catch (...) {
    }
  }
}

void DiagSpan::exit() noexcept {
  auto& stack = span_stack();
  if (const std::shared_ptr<DiagnosticSink> sink = g_sink.load()) {
    try {
      sink->on_span_exit(stack);
    } catch (...) {
    }
  }
  // Popped last, so the sink still sees the closing span, and popped even if the sink threw or is
  // gone.
  stack.pop_back();
}

void write_stderr_line(std::string_view line) noexcept {
  char newline = '\n';
  iovec parts[2] = {{const_cast<char*>(line.data()), line.size()}, {&newline, 1}};
  iovec* next = parts;
  int count = 2;
  std::lock_guard lock(g_stderr_mutex);
  while (count > 0) {
    const ssize_t written = ::writev(STDERR_FILENO, next, count);
    if (written < 0) {
      if (errno == EINTR) continue;
      return;
    }
    auto left = static_cast<std::size_t>(written);
    // writev may stop partway: after 2 bytes of "abc" the first part shrinks to "c" and the loop
    // goes on, still under the lock.
    while (count > 0 && left >= next->iov_len) {
      left -= next->iov_len;
      ++next;
      --count;
    }
    if (count > 0) {
      next->iov_base = static_cast<char*>(next->iov_base) + left;
      next->iov_len -= left;
    }
  }
}

}  // namespace brevora
