/*
 * Tells the kinds of trace line apart by the line's own text, without any state from the lines
 * around it. Most tests are plain prefix or substring checks; the exception test alone needs a
 * regular expression. The kinds can overlap, so the order in which callers ask decides how a line
 * is treated.
 */
#include "plugins/java_stack_plugin/java_trace_lines.hpp"

#include "core/utils/regex.hpp"
#include "core/utils/text_utils.hpp"
#include "core/utils/unicode.hpp"
#include "plugins/plugin_common/quoted_strings.hpp"

namespace brevora {

namespace {

// Blanks may not stand inside the class name, so "Build failed with Error" does not match. At
// least one character must precede the ending: "MyError" matches, a bare "Error" does not.
constinit const LazyRegex kExceptionLine{R"(^\s*[\w$]+(?:\.[\w$]+)*(?:Exception|Error|Throwable)(?::.*)?$)"};

}  // namespace

bool is_thread_header_line(std::string_view line) noexcept {
    return occurs_outside_quoted_strings(line, kThreadHeaderMarker);
}

bool is_frame_line(std::string_view line) noexcept {
    const std::string_view t = trim_start(line);
    if (!t.starts_with("at ")) return false;
    // The method's qualified name runs up to its "(" without a blank: "at load (file.js:4:9)",
    // a Node.js frame, is none.
    const std::string_view frame = t.substr(3);
    const std::size_t paren = frame.find('(');
    return paren != 0 && paren != std::string_view::npos &&
           frame.substr(0, paren).find_first_of(" \t") == std::string_view::npos &&
           frame.find(')', paren) != std::string_view::npos;
}

bool is_cause_line(std::string_view line) noexcept {
    return line.starts_with("Caused by:") || line.starts_with("\tCaused by:");
}

bool is_omitted_frames_line(std::string_view line) noexcept {
    const std::string_view t = trim(line);
    // "... " takes four characters, so the size test must come before t[4] is read; in "... 23
    // more" that is the "2".
    if (!t.starts_with("... ") || t.size() < 5 || !is_ascii_digit(t[4])) return false;
    return t.ends_with(" more") || t.ends_with(" common frames omitted");
}

bool is_suppressed_line(std::string_view line) noexcept { return trim_start(line).starts_with("Suppressed:"); }

bool is_exception_line(std::string_view line) {
    // The class name holds one of the three endings.
    if (!contains(line, "Exception") && !contains(line, "Error") && !contains(line, "Throwable")) return false;
    return kExceptionLine->is_match(line);
}

bool is_blank_line(std::string_view line) noexcept { return trim_start(line).empty(); }

}  // namespace brevora
