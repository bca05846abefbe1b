/*
 * Turns one trace line into a record and a record back into a line. append_java_record picks a
 * builder by the kind of line; the builder finds its cutting points, checks that the fields will
 * read back, and then registers packages and appends. That order matters, since a refused line
 * must leave neither output nor dictionary entries behind. Punctuation such as the colon or the
 * parentheses stays inside the last field, so restore_java_record mostly just joins the fields
 * after expanding the one that may hold a reference.
 */
#include "plugins/java_stack_plugin/java_stack_records.hpp"

#include <algorithm>

#include "core/dictionary_engine/reference_expansion.hpp"
#include "core/dictionary_manager/dictionary_manager.hpp"
#include "core/utils/text_pieces.hpp"
#include "core/utils/text_utils.hpp"
#include "core/utils/unicode.hpp"
#include "core/utils/utf8.hpp"
#include "plugins/java_stack_plugin/java_exception_names.hpp"
#include "plugins/java_stack_plugin/java_trace_lines.hpp"
#include "plugins/plugin_common/record_lines.hpp"

namespace brevora {

namespace {

constexpr std::string_view kHeaderTag = "$JEX|";
constexpr std::string_view kFrameTag = "$JST|";
constexpr std::string_view kCauseTag = "$JCB|";
constexpr std::string_view kCausedBy = "Caused by: ";

bool is_well_known_exception(std::string_view simple_name) {
    return std::find(kJavaExceptionNames.begin(), kJavaExceptionNames.end(), simple_name) != kJavaExceptionNames.end() ||
           simple_name.ends_with("Error") || simple_name.ends_with("Exception") || simple_name.ends_with("Throwable");
}

// Whether a record can hold the line: no line break in it and no "|" in `head`, the part that
// becomes the fields before the last. Checked before anything is registered.
bool fits_record(std::string_view line, std::string_view head) {
    return !holds_line_break(line) && !contains(head, '|');
}

// The rest of a line from `colon` on, or nothing when there is no colon.
std::string_view rest_from(std::string_view text, std::size_t colon) {
    // The colon stays with the message, so a line without a message comes back without a stray
    // ":".
    return colon == std::string_view::npos ? std::string_view{} : substr_checked(text, colon);
}

bool append_header_record(std::string_view line, DictionaryManager* manager, std::string& out) {
    const std::size_t start = line.find("java.");
    if (start == std::string_view::npos) return false;
    // Searching from the class on skips colons in the prefix. 'Exception in thread "main"
    // java.lang.IllegalStateException: boom' splits into 'Exception in thread "main" ', the class
    // and ": boom".
    const std::size_t colon = line.find(':', start);
    const std::string_view head = substr_checked(line, 0, colon == std::string_view::npos ? line.size() : colon);
    if (!fits_record(line, head)) return false;
    return append_record(out, kHeaderTag,
                         {substr_checked(head, 0, start), shorten_exception_class(substr_checked(head, start), manager),
                          rest_from(line, colon)});
}

bool append_frame_record(std::string_view line, DictionaryManager* manager, std::string& out) {
    // The line has passed is_frame_line, so "at " is there to be cut off.
    const std::string_view body = trim_start(line).substr(3);  // after "at "
    const std::size_t paren = body.find('(');
    if (paren == std::string_view::npos || paren == 0) return false;
    // The search runs backwards from the "(", because the location has dots of its own. In
    // "com.shop.Cart.total(Cart.java:12)" the two dots found split off "com.shop", "Cart.total"
    // and "(Cart.java:12)".
    const std::size_t method_dot = body.rfind('.', paren - 1);
    // At zero, method_dot - 1 would wrap round to the largest size and the next search would cover
    // the whole body.
    if (method_dot == std::string_view::npos || method_dot == 0) return false;
    const std::size_t class_dot = body.rfind('.', method_dot - 1);
    // A class without a package, as in "Main.run(Main.java:3)", has one dot before the "(", so its
    // line stays plain.
    if (class_dot == std::string_view::npos) return false;
    if (!fits_record(line, substr_checked(body, 0, paren))) return false;
    return append_record(out, kFrameTag,
                         {register_package_if_managed(manager, substr_checked(body, 0, class_dot)),
                          substr_checked(body, class_dot + 1, paren), substr_checked(body, paren)});
}

bool append_cause_record(std::string_view line, DictionaryManager* manager, std::string& out) {
    const std::size_t at = line.find(kCausedBy);
    // is_cause_line also accepts "Caused by:" without a blank after it; such a line gets no
    // record, since restoring would add the blank.
    if (at == std::string_view::npos) return false;
    const std::string_view after = substr_checked(line, at + kCausedBy.size());
    const std::size_t colon = after.find(':');
    const std::string_view cls = substr_checked(after, 0, colon == std::string_view::npos ? after.size() : colon);
    if (!fits_record(line, cls)) return false;
    return append_record(out, kCauseTag, {shorten_exception_class(cls, manager), rest_from(after, colon)});
}

}  // namespace

std::string shorten_exception_class(std::string_view cls, DictionaryManager* manager) {
    const std::size_t dot = cls.rfind('.');
    if (dot == std::string_view::npos) return register_package_if_managed(manager, cls);
    const std::string_view package = cls.substr(0, dot);
    const std::string_view simple_name = cls.substr(dot + 1);
    if (!is_well_known_exception(simple_name)) return register_package_if_managed(manager, cls);
    if (package.empty()) return std::string(simple_name);
    // Registering the package apart from the name lets java.io.IOException and
    // java.io.FileNotFoundException both register the same text, "java.io".
    std::string out = register_package_if_managed(manager, package);
    out += '.';
    out += simple_name;
    return out;
}

bool append_java_record(std::string_view line, DictionaryManager* manager, std::string& out) {
    // The first kind that matches decides, even when its builder refuses: a header line without
    // "java." is not tried as a cause.
    if (is_thread_header_line(line)) return append_header_record(line, manager, out);
    if (is_frame_line(line)) return append_frame_record(line, manager, out);
    if (is_cause_line(line)) return append_cause_record(line, manager, out);
    return false;
}

bool restore_java_record(std::string_view line, const Dictionary& dictionary, std::string& out) {
    if (line.starts_with(kHeaderTag)) {
        // The tag counts as a piece, so four pieces are the tag and three fields. The last takes
        // the remainder, which is why a message may contain "|".
        const auto fields = split_at_most<4>(line);
        if (fields.size() < 4) return false;
        out += fields[1];
        out += expand_text(dictionary, fields[2]);
        out += fields[3];
        return true;
    }
    if (line.starts_with(kFrameTag)) {
        const auto fields = split_at_most<4>(line);
        if (fields.size() < 4) return false;
        out += "\tat ";
        out += expand_text(dictionary, fields[1]);
        // Puts back the dot between package and class that append_frame_record left out of both
        // fields.
        out += '.';
        out += fields[2];
        out += fields[3];
        return true;
    }
    if (line.starts_with(kCauseTag)) {
        // A cause has one field fewer than a header, as nothing is stored for what stood before
        // "Caused by: ".
        const auto fields = split_at_most<3>(line);
        if (fields.size() < 3) return false;
        out += kCausedBy;
        out += expand_text(dictionary, fields[1]);
        out += fields[2];
        return true;
    }
    return false;
}

}  // namespace brevora
