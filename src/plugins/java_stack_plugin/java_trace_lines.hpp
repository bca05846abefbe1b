#pragma once
// The kinds of line in a JVM stack trace that the folding passes and the records tell apart. A line
// is taken without its line end; white space is Unicode White_Space.

#include <string_view>

namespace brevora {

inline constexpr std::string_view kThreadHeaderMarker = "Exception in thread";

// A line that holds "Exception in thread" anywhere outside a quoted string (escaped into a JSON
// log record's string field it is no header).
bool is_thread_header_line(std::string_view line) noexcept;
// A frame in a JVM trace's own form: after the leading white space "at ", the method's qualified
// name without a blank, and its place in parentheses ("at com.acme.Main.run(Main.java:12)",
// "at jdk.internal.Foo.bar(Native Method)", a packaging note such as " ~[app.jar:?]" after them).
bool is_frame_line(std::string_view line) noexcept;
// A cause: "Caused by:" at the start, or after one tab.
bool is_cause_line(std::string_view line) noexcept;
// The count of frames a trace leaves out: "... N more" or "... N common frames omitted" after
// the leading white space.
bool is_omitted_frames_line(std::string_view line) noexcept;
// "Suppressed:" after the leading white space.
bool is_suppressed_line(std::string_view line) noexcept;
// A dotted class name that ends in Exception, Error or Throwable, alone or before ":" and a
// message ('java.lang.IllegalStateException: boom', '  MyError').
bool is_exception_line(std::string_view line);
// Empty or white space only.
bool is_blank_line(std::string_view line) noexcept;

}  // namespace brevora
