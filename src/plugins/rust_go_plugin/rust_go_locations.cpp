/*
 * Recognizes three shapes of location line with anchored patterns, each behind a cheap test of the
 * line's bytes that spares other lines the regex. Compaction rebuilds a line from its captured
 * groups, which normalizes the spacing of goroutine headers and go frames, while expansion splices
 * the new file text into the line as it stands. Expansion accepts the looser go frame shape,
 * compaction only what is_go_tool_frame_line takes.
 */
#include "plugins/rust_go_plugin/rust_go_locations.hpp"

#include "core/dictionary_engine/reference_expansion.hpp"
#include "core/dictionary_manager/dictionary_manager.hpp"
#include "core/utils/regex.hpp"
#include "core/utils/text_utils.hpp"
#include "core/utils/unicode.hpp"

namespace brevora {

namespace {

// The prefix group takes in the arrow and the blanks around it, so a compacted line keeps its
// indentation and the column of "-->".
constinit const LazyRegex kCargoLocation{R"(^(?P<prefix>\s*-->\s*)(?P<file>[^:]+):(?P<line>\d+):(?P<col>\d+)$)"};
constinit const LazyRegex kGoroutineHeader{R"(^goroutine\s+(?P<id>\d+)\s+\[(?P<state>[^\]]+)\]:$)"};
// The file group stops at the first colon but may hold blanks, which is_go_tool_frame_line rules
// out afterwards.
constinit const LazyRegex kGoFrame{R"(^\s+(?P<file>[^:]+):(?P<line>\d+)(?:\s+\+(?P<offset>0x[0-9a-fA-F]+))?$)"};

// Whether the line can end as both patterns end, in a digit (a hex digit for a frame's offset);
// a byte beyond ASCII may end a Unicode digit.
bool may_end_in_digit(std::string_view line) noexcept {
    return !line.empty() && (is_ascii_hex_digit(line.back()) || static_cast<unsigned char>(line.back()) >= 0x80);
}

// The location opens the line, after white space only.
bool may_be_cargo_location(std::string_view line) noexcept {
    return may_end_in_digit(line) && (line.starts_with('-') || white_space_length_at(line, 0) > 0) &&
           contains(line, "-->");
}
bool may_be_go_frame(std::string_view line) noexcept {
    return may_end_in_digit(line) && white_space_length_at(line, 0) > 0 && contains(line, ':');
}

// The file group of a cargo location or go frame line, with its offsets.
std::optional<RegexMatch> location_file(std::string_view line, Captures& caps) {
    // The cheap tests must accept whatever their patterns can match, or a location would be
    // missed; a change to a pattern needs a look at its test.
    if ((may_be_cargo_location(line) && kCargoLocation->captures_at(line, 0, caps)) ||
        (may_be_go_frame(line) && kGoFrame->captures_at(line, 0, caps))) {
        return caps.named_group("file");
    }
    return std::nullopt;
}

}  // namespace

bool is_cargo_location_line(std::string_view line) { return may_be_cargo_location(line) && kCargoLocation->is_match(line); }
bool is_goroutine_header_line(std::string_view line) {
    return line.starts_with("goroutine") && kGoroutineHeader->is_match(line);
}
bool is_go_frame_line(std::string_view line) { return may_be_go_frame(line) && kGoFrame->is_match(line); }

bool is_go_tool_frame_line(std::string_view line) {
    if (!is_go_frame_line(line)) return false;
    // The pattern's file is the frame up to its first colon.
    const std::string_view frame = trim_start(line);
    // The colon is sure to be found, since the pattern has matched.
    const std::string_view file = frame.substr(0, frame.find(':'));
    if (file.find_first_of(" \t") != std::string_view::npos) return false;
    // Behind a tab any file name will do: '\tlib/shop.rb:42' passes, while the same text behind
    // blanks fails for want of ".go".
    return line.starts_with('\t') || file.ends_with(".go");
}

bool append_compact_location(std::string_view line, DictionaryManager* manager, std::string& out) {
    Captures caps;
    if (may_be_cargo_location(line) && kCargoLocation->captures_at(line, 0, caps)) {
        out += *caps.name("prefix");
        out += compact_path_if_managed(manager, *caps.name("file"), ":");
        out += ':';
        out += *caps.name("line");
        out += ':';
        out += *caps.name("col");
        return true;
    }
    if (line.starts_with("goroutine") && kGoroutineHeader->captures_at(line, 0, caps)) {
        out += "goroutine ";
        out += *caps.name("id");
        out += " [";
        out += *caps.name("state");
        out += "]:";
        return true;
    }
    // The indentation and the gap before the offset are rewritten: '    /app/main.go:12   +0x1d'
    // becomes '\t/app/main.go:12 +0x1d'. A frame without an offset ends after its line number.
    if (is_go_tool_frame_line(line) && kGoFrame->captures_at(line, 0, caps)) {
        out += '\t';
        out += compact_path_if_managed(manager, *caps.name("file"), ":");
        out += ':';
        out += *caps.name("line");
        if (const std::optional<std::string_view> offset = caps.name("offset")) {
            out += " +";
            out += *offset;
        }
        return true;
    }
    return false;
}

bool append_expanded_location(std::string_view line, const Dictionary& dictionary, std::string& out) {
    Captures caps;
    const std::optional<RegexMatch> file = location_file(line, caps);
    if (!file || !contains(file->text, '$')) return false;
    const std::string expanded = expand_text(dictionary, file->text);
    // An expansion that changes nothing counts as no rewrite, and out is still untouched here.
    if (expanded == file->text) return false;
    // The offsets count from the start of the line: in '  --> src/main.rs:4:18' the file runs from
    // 6 to 17, so the arrow before it and ':4:18' after it are copied byte for byte.
    out += line.substr(0, file->start);
    out += expanded;
    out += line.substr(file->end);
    return true;
}

}  // namespace brevora
