#include "plugins/java_stack_plugin/java_trace_lines.hpp"

#include "core/utils/regex.hpp"
#include "core/utils/text_utils.hpp"
#include "core/utils/unicode.hpp"
#include "plugins/plugin_common/quoted_strings.hpp"

namespace brevora {

namespace {

constinit const LazyRegex kExceptionLine{R"(^\s*[\w$]+(?:\.[\w$]+)*(?:Exception|Error|Throwable)(?::.*)?$)"};

}  // namespace

bool is_thread_header_line(std::string_view line) noexcept {
    return occurs_outside_quoted_strings(line, kThreadHeaderMarker);
}

bool is_frame_line(std::string_view line) noexcept { return trim_start(line).starts_with("at "); }

bool is_cause_line(std::string_view line) noexcept {
    return line.starts_with("Caused by:") || line.starts_with("\tCaused by:");
}

bool is_suppressed_line(std::string_view line) noexcept { return trim_start(line).starts_with("Suppressed:"); }

bool is_exception_line(std::string_view line) {
    // The class name holds one of the three endings.
    if (!contains(line, "Exception") && !contains(line, "Error") && !contains(line, "Throwable")) return false;
    return kExceptionLine->is_match(line);
}

bool is_blank_line(std::string_view line) noexcept { return trim_start(line).empty(); }

}  // namespace brevora
