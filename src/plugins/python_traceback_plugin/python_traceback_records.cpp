/*
 * Turns traceback lines into compact records and back, one line at a time. The writer carries a
 * single flag from line to line: a header sets it, an exception line clears it, and frame and
 * exception lines are only looked for while it is set. The reader needs no such state, since each
 * record tells by its tag what it stands for. Both sides share the tags and the field order, so a
 * change to one needs the same change in the other.
 */
#include "plugins/python_traceback_plugin/python_traceback_records.hpp"

#include "core/dictionary_engine/reference_expansion.hpp"
#include "core/dictionary_manager/dictionary_manager.hpp"
#include "core/path_compressor/compact_paths.hpp"
#include "core/utils/lines.hpp"
#include "core/utils/regex.hpp"
#include "core/utils/text_utils.hpp"
#include "core/utils/text_pieces.hpp"
#include "core/utils/unicode.hpp"
#include "plugins/plugin_common/record_lines.hpp"
#include "plugins/python_traceback_plugin/python_traceback_folding.hpp"
#include "plugins/python_traceback_plugin/python_traceback_lines.hpp"

namespace brevora {

namespace {

using python_traceback::is_header_line;
using python_traceback::kHeader;

constexpr std::string_view kHeaderRecord = "$PY|TB";
constexpr std::string_view kFrameTag = "$PY|FL|";
constexpr std::string_view kExceptionTag = "$PY|EX|";

// The pattern has no anchor, so its user checks where the match starts. The "re" delimiter is
// needed because the pattern itself contains )".
constinit const LazyRegex kFrameLine{R"re(  File "([^"]+)", line (\d+), in (.+))re"};
constinit const LazyRegex kExceptionLine{R"(^([a-zA-Z0-9_.]+): (.*)$)"};

// The file goes last because the last field may hold "|". A function "a|b" in the middle would be
// read back as function "a" and file "b|...", so such a line is refused and the caller writes it
// unchanged.
bool append_frame_record(const Captures& caps, DictionaryManager* manager, std::string& out) {
    // Checked before the file is registered: the function is no last field.
    if (contains(*caps.get(3), '|') || holds_line_break(caps.text())) return false;
    const std::string_view file = *caps.get(1);
    const CowText compacted = compact_paths_in_text(file, manager);
    return append_record(out, kFrameTag, {*caps.get(2), *caps.get(3), compacted.view()});
}

bool append_exception_record(const Captures& caps, DictionaryManager* manager, std::string& out) {
    if (holds_line_break(caps.text())) return false;  // before the type is registered
    const std::string_view type = *caps.get(1);
    // Well-known types stay spelled out and take no dictionary entry.
    const std::string type_text = python_traceback::is_well_known_exception_type(type)
                                      ? std::string(type)
                                      : register_package_if_managed(manager, type);
    return append_record(out, kExceptionTag, {type_text, *caps.get(2)});
}

}  // namespace

std::string write_traceback_records(std::string_view text, DictionaryManager* manager) {
    std::string out;
    // One byte more for the newline that a last line without one gains.
    out.reserve(text.size() + 1);
    bool in_traceback = false;
    for (const std::string_view line : lines(text)) {
        bool written = false;
        if (is_header_line(line)) {
            // A header with other text on its line (a service's log prefix, an indentation)
            // stays as written, and so do the frames behind such text.
            if (line == kHeader) {
                out += kHeaderRecord;
                written = true;
            }
            // Set for a header behind a log prefix too, so plain frame lines below it still become
            // records.
            in_traceback = true;
        } else if (in_traceback) {
            std::optional<Captures> caps;
            // The cheap prefix test spares most lines the regex. A match further right would lose
            // the text before it, hence the check for start 0.
            if (line.starts_with("  File \"") && (caps = kFrameLine->captures(line)) && caps->start() == 0) {
                written = append_frame_record(*caps, manager, out);
            } else if (contains(line, ": ") && (caps = kExceptionLine->captures(line))) {
                written = append_exception_record(*caps, manager, out);
                // Closes even when the record was refused, so a later 'status: ok' is not taken
                // for an exception.
                in_traceback = false;
            }
        }
        // Relies on a refused record having added nothing to `out`.
        if (!written) out += line;
        out += '\n';
    }
    return out;
}

bool restore_traceback_record(std::string_view line, const Dictionary& dictionary, std::string& out) {
    if (line == kHeaderRecord) {
        out += kHeader;
        return true;
    }
    if (line.starts_with(kFrameTag)) {
        const auto fields = split_at_most<3>(line.substr(kFrameTag.size()));
        if (fields.size() < 3) return false;
        out += "  File \"";
        out += expand_text(dictionary, trim_end(fields[2]));
        out += "\", line ";
        out += fields[0];
        out += ", in ";
        out += fields[1];
        return true;
    }
    if (line.starts_with(kExceptionTag)) {
        const auto fields = split_at_most<2>(line.substr(kExceptionTag.size()));
        if (fields.size() < 2) return false;
        // Only the type is expanded; the message was written without references and is copied as
        // it stands.
        out += expand_text(dictionary, fields[0]);
        out += ": ";
        out += fields[1];
        return true;
    }
    return false;
}

}  // namespace brevora
