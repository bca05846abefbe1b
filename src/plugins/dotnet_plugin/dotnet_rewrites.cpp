#include "plugins/dotnet_plugin/dotnet_rewrites.hpp"

#include "core/utils/lines.hpp"
#include "core/utils/regex.hpp"
#include "core/utils/text_utils.hpp"
#include "core/utils/unicode.hpp"

namespace brevora {

namespace {

constinit const LazyRegex kBuildError{
    R"((?m)^(?P<file>.*)\((?P<line>\d+),(?P<col>\d+)\):\s+error\s+(?P<code>CS\d+):\s+(?P<msg>.*))"};
constinit const LazyRegex kStackFrame{
    R"((?m)^\s*at\s+(?P<method>[\w\.<>]+)\((?P<args>.*)\)(?:\s+in\s+(?P<file>.*?):line\s+(?P<line>\d+))?)"};
// A frame with its location: the argument list ends at the first ")" that " in <file>:line <n>"
// follows, so that a path holding ")" ('C:\Program Files (x86)\a.cs') stays the location.
constinit const LazyRegex kStackFrameWithLocation{
    R"((?m)^\s*at\s+(?P<method>[\w\.<>]+)\((?P<args>.*?)\)\s+in\s+(?P<file>.*?):line\s+(?P<line>\d+))"};

// Whether some line of `text` (its lines `text_lines`), past its leading white space, starts with
// "at" and white space, as a frame line does. White space may run over line ends, as the frame
// pattern's does: the lines it runs over are not read again.
bool holds_frame_start(std::string_view text, const LineRange& text_lines) noexcept {
    std::size_t next = 0;  // the lines that start before this offset are passed over
    for (const std::string_view line : text_lines) {
        std::size_t at = static_cast<std::size_t>(line.data() - text.data());
        if (at < next) continue;
        while (const std::size_t space = white_space_length_at(text, at)) at += space;
        if (text.substr(at).starts_with("at") && white_space_length_at(text, at + 2) > 0) return true;
        next = at + 1;
    }
    return false;
}

bool may_hold_frame(std::string_view text, const LineRange& text_lines) noexcept {
    return contains(text, '(') && holds_frame_start(text, text_lines);
}

bool may_hold_frame(std::string_view text) noexcept { return may_hold_frame(text, lines(text)); }

// Appends the short form of a frame line and answers true; false for any other line.
bool append_short_frame(std::string_view line, std::string& out) {
    if (!may_hold_frame(line)) return false;
    Captures caps;
    const bool located = contains(line, ":line") && kStackFrameWithLocation->captures_at(line, 0, caps);
    if (!located && !kStackFrame->captures_at(line, 0, caps)) return false;
    out += "  at ";
    out += *caps.name("method");
    out += "(...)";
    if (const std::optional<std::string_view> file = caps.name("file"); file && !file->empty()) {
        out += " in ";
        out += *file;
        out += ":line ";
        out += *caps.name("line");
    }
    return true;
}

// Whether an error code may occur: "CS" and a digit (a byte beyond ASCII may begin one).
bool holds_error_code(std::string_view text) noexcept {
    for (std::size_t at = text.find("CS"); at != std::string_view::npos; at = text.find("CS", at + 1)) {
        if (at + 2 < text.size() && (is_ascii_digit(text[at + 2]) || static_cast<unsigned char>(text[at + 2]) >= 0x80)) {
            return true;
        }
    }
    return false;
}

}  // namespace

bool has_stack_frame(std::string_view text) { return has_stack_frame(text, lines(text)); }

bool has_stack_frame(std::string_view text, const LineRange& text_lines) {
    return may_hold_frame(text, text_lines) && kStackFrame->is_match(text);
}

bool has_csharp_error(std::string_view text) {
    // The pattern's literals, the code first: a search stops at every byte that begins its word,
    // and "e" is a common one.
    return holds_error_code(text) && contains(text, "):") && contains(text, "error") && kBuildError->is_match(text);
}

std::string rewrite_stack_frames(std::string_view text) { return rewrite_stack_frames(text, lines(text)); }

std::string rewrite_stack_frames(std::string_view text, const LineRange& text_lines) {
    std::string out;
    out.reserve(text.size() + 1);
    for (const std::string_view line : text_lines) {
        if (!append_short_frame(line, out)) out += line;
        out += '\n';
    }
    return out;
}

std::string rewrite_csharp_errors(std::string_view text) {
    return kBuildError
        ->replace_all_with(text,
                           [](const Captures& caps, std::string& out) {
                               out += *caps.name("file");
                               out += '(';
                               out += *caps.name("line");
                               out += ',';
                               out += *caps.name("col");
                               out += "): error ";
                               out += *caps.name("code");
                               out += ": ";
                               out += *caps.name("msg");
                           })
        .into_string();
}

}  // namespace brevora
