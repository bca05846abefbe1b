#include "plugins/node_error_plugin/node_error_records.hpp"

#include <algorithm>

#include "core/dictionary_engine/reference_expansion.hpp"
#include "core/dictionary_manager/dictionary_manager.hpp"
#include "core/utils/regex.hpp"
#include "core/utils/text_pieces.hpp"
#include "core/utils/text_utils.hpp"
#include "core/utils/unicode.hpp"
#include "plugins/plugin_common/record_lines.hpp"

namespace brevora {

namespace {

constexpr std::string_view kErrorTag = "$ND|EX|";
constexpr std::string_view kFrameTag = "$ND|FL|";
constexpr std::string_view kAnonymous = "<anonymous>";
constexpr std::string_view kFourBlanks = "    ";

constinit const LazyRegex kErrorLine{
    R"(^(?:\(node:\d+\)\s*)?(?P<class>[A-Z]\w*(?:Error|Exception|Warning)): (?P<msg>.*)$)"};
constinit const LazyRegex kFrameLine{
    R"(^\s*at (?P<func>[^\s]+) \((?P<file>(?:[A-Za-z]:\\?)?[^:]+)(?::(?P<line>\d+):(?P<col>\d+))?\)$)"};

// Whether the line may open with a class word: after "(node:", or a capital letter whose run of
// word characters ends at ": " (a byte beyond ASCII in the run may be a word character of its own).
bool may_open_with_class(std::string_view line) {
    if (line.starts_with("(node:")) return true;
    if (line.empty() || !is_ascii_upper(line.front())) return false;
    const auto is_word = [](char c) { return is_ascii_alphanumeric(c) || c == '_'; };
    const auto end = std::find_if_not(line.begin() + 1, line.end(), is_word);
    return end != line.end() &&
           (static_cast<unsigned char>(*end) >= 0x80 || std::string_view(end, line.end()).starts_with(": "));
}

// The line opens with its class, which ends in one of these words right before ": ".
bool may_be_error_line(std::string_view line) {
    return may_open_with_class(line) &&
           (contains(line, "Error: ") || contains(line, "Exception: ") || contains(line, "Warning: "));
}

// "at " after the leading white space, " (" before the location and ")" at the end.
bool may_be_frame_line(std::string_view line) {
    return line.ends_with(')') && trim_start(line).starts_with("at ") && contains(line, " (");
}

// The class as the record holds it: warnings other than the two common ones as package references.
std::string class_text(std::string_view cls, DictionaryManager* manager) {
    if (cls.ends_with("Error") || cls.ends_with("Exception") || cls == "DeprecationWarning" ||
        cls == "UnhandledPromiseRejectionWarning") {
        return std::string(cls);
    }
    return register_package_if_managed(manager, cls);
}

bool append_error_record(const Captures& caps, DictionaryManager* manager, std::string& out) {
    return append_record(out, kErrorTag, {class_text(*caps.name("class"), manager), *caps.name("msg")});
}

bool append_frame_record(std::string_view line, const Captures& caps, DictionaryManager* manager, std::string& out) {
    const std::string_view file = *caps.name("file");
    // The file is the last field of a frame without position: a "|" in it would not read back.
    if (contains(file, '|') || contains(*caps.name("func"), '|')) return false;
    const std::string_view indentation = line.substr(0, line.size() - trim_start(line).size());
    std::string indentation_field = "4";
    if (indentation != kFourBlanks) {
        indentation_field.assign(1, '"');
        indentation_field.append(indentation).push_back('"');
    }
    const std::optional<std::string_view> line_number = caps.name("line");
    const std::string file_text =
        file == kAnonymous ? std::string(file) : compact_path_if_managed(manager, file, line_number ? "|" : "");
    if (line_number) {
        return append_record(out, kFrameTag, {indentation_field, *caps.name("func"), file_text, *line_number, *caps.name("col")});
    }
    return append_record(out, kFrameTag, {indentation_field, *caps.name("func"), file_text});
}

}  // namespace

bool is_node_error_line(std::string_view line) { return may_be_error_line(line) && kErrorLine->is_match(line); }

bool is_node_frame_line(std::string_view line) { return may_be_frame_line(line) && kFrameLine->is_match(line); }

bool append_node_record(std::string_view line, DictionaryManager* manager, std::string& out) {
    if (holds_line_break(line)) return false;  // no record can hold it; nothing is registered
    if (may_be_error_line(line)) {
        if (const std::optional<Captures> caps = kErrorLine->captures(line)) return append_error_record(*caps, manager, out);
    }
    if (may_be_frame_line(line)) {
        if (const std::optional<Captures> caps = kFrameLine->captures(line)) return append_frame_record(line, *caps, manager, out);
    }
    return false;
}

bool restore_node_record(std::string_view line, const Dictionary& dictionary, std::string& out) {
    if (line.starts_with(kErrorTag)) {
        const auto fields = split_at_most<2>(line.substr(kErrorTag.size()));
        if (fields.size() < 2) return false;
        out += expand_text(dictionary, fields[0]);
        out += ": ";
        out += fields[1];
        return true;
    }
    if (!line.starts_with(kFrameTag)) return false;
    const auto fields = split_at_most<5>(line.substr(kFrameTag.size()));
    if (fields.size() < 3) return false;
    out += fields[0] == "4" ? kFourBlanks : trim_any(fields[0], "\"");
    out += "at ";
    out += fields[1];
    out += " (";
    out += fields[2] == kAnonymous ? std::string(fields[2]) : expand_text(dictionary, fields[2]);
    if (fields.size() == 5) {
        out += ':';
        out += fields[3];
        out += ':';
        out += fields[4];
    }
    out += ')';
    return true;
}

}  // namespace brevora
