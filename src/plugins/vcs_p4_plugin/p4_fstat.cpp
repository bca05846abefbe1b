/*
 * Gathers the field lines of p4 fstat into one line per file. compact_p4_fstat feeds every trimmed
 * line to a single FstatWalk, which holds one pending record, a path and its fields, until
 * something shows that the record is over. flush then moves it to the output, and lines that stand
 * alone flush first so that the output keeps the input order. finish must be called last, since it
 * writes the record still pending. The pending path is a view into the input text, which therefore
 * has to outlive the walk.
 */
#include "plugins/vcs_p4_plugin/p4_fstat.hpp"

#include <array>
#include <utility>

#include "core/utils/diagnostics.hpp"
#include "core/utils/text_utils.hpp"
#include "core/utils/unicode.hpp"
#include "plugins/vcs_line_grammar/vcs_parser_frame.hpp"
#include "plugins/vcs_p4_plugin/p4_commands.hpp"
#include "plugins/vcs_p4_plugin/p4_line_rules.hpp"

namespace brevora {

namespace {

// The walk over the lines: the output, the pending record's depot path and its fields.
class FstatWalk {
public:
    // Sorts a line by its shape, the most specific first. Depot paths are taken before the name
    // and value form, so a path with a blank in it is not split into a field and its value.
    void read(std::string_view t) {
        if (is_p4_noise_line(t)) return;
        if (t.starts_with("... ") || t.starts_with(kP4Ellipsis)) {
            // The two markers differ in length, three bytes for "…" and four for "... ", and
            // blanks behind either are removed before the name is read.
            read_tagged(trim_start(t.substr(t.starts_with(kP4Ellipsis) ? kP4Ellipsis.size() : 4)));
        } else if (const std::optional<P4LineSplit> record = split_p4_line(t, " ... ")) {
            read_one_line_record(*record);
        } else if (t.starts_with("//")) {
            write_loose(t);
        } else if (const auto name_value = split_at_white_space(t)) {
            const std::optional<std::string_view> key = abbreviate_fstat_field(name_value->first);
            // Returns before the flush, so a loose line with a left-out field such as "clientFile"
            // does not end the pending record.
            if (!key) return;
            flush();
            std::string& line = out_.next();
            line += *key;
            line += ": ";
            line += trim(name_value->second);
        } else {
            write_loose(t);
        }
    }

    std::string finish(std::string_view text) && {
        // With a path pending this also empties the fields, so what remains afterwards belongs to
        // no record.
        flush();
        if (!fields_.empty()) out_.add(fields_);  // fields no depot path claimed
        return std::move(out_).take_or(text);
    }

private:
    // "... name value": a depotFile opens the next record, another known field joins this one.
    void read_tagged(std::string_view rest) {
        const auto name_value = split_at_white_space(rest);
        // A name without a value, such as "... isMapped", adds nothing to the record.
        if (!name_value) return;
        const std::optional<std::string_view> key = abbreviate_fstat_field(name_value->first);
        if (!key) return;
        const std::string_view value = trim(name_value->second);
        if (*key == "DF") {
            // Writes the previous file before the new path replaces it. Fields read before the
            // first path are still there afterwards and join this record.
            flush();
            path_ = value;
        } else {
            add_field(*key, value);
        }
    }

    // "//a.c ... headRev 3 headType text": a record of its own, its words taken in pairs.
    void read_one_line_record(const P4LineSplit& record) {
        flush();
        path_ = trim(record.before);
        std::optional<std::string_view> name;
        for (const std::string_view word : whitespace_words(record.rest)) {
            if (!name) {
                name = word;
                continue;
            }
            const std::optional<std::string_view> key = abbreviate_fstat_field(*name);
            // The path is already known from the front of the line, so a "depotFile" pair is
            // skipped.
            if (*name != "depotFile" && key) add_field(*key, word);
            // Runs for skipped pairs too, otherwise the next name would be taken as a value.
            // "headRev 3 headType text" gives "REV:3 TYPE:text".
            name.reset();
        }
        flush();
    }

    void write_loose(std::string_view t) {
        flush();
        out_.add(t);
    }

    // Fields keep their input order and repeated names are not merged: "ACT:edit" followed by REV
    // and 3 becomes "ACT:edit REV:3".
    void add_field(std::string_view key, std::string_view value) {
        if (!fields_.empty()) fields_ += ' ';
        fields_ += key;
        fields_ += ':';
        fields_ += value;
    }

    // flush_fstat_record: writes the pending record, "DF:{path} {fields}" or the path alone.
    // Without a pending path the fields wait for the next record.
    void flush() {
        if (!path_) return;
        std::string& line = out_.next();
        if (fields_.empty()) {
            line += *path_;
        } else {
            line += "DF:";
            line += *path_;
            line += ' ';
            line += fields_;
            // Without this the next file would inherit these fields.
            fields_.clear();
        }
        // Makes a second flush do nothing, so callers can flush without asking whether a record is
        // pending.
        path_.reset();
    }

    P4OutputLines out_;
    // Set exactly while a record is pending.
    std::optional<std::string_view> path_;
    std::string fields_;  // "{key}:{value}" joined by blanks
};

}  // namespace

std::optional<std::string_view> abbreviate_fstat_field(std::string_view name) noexcept {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 7> kKeys = {{{"depotFile", "DF"},
                                                                                           {"headAction", "ACT"},
                                                                                           {"headChange", "CHANGE"},
                                                                                           {"headRev", "REV"},
                                                                                           {"haveRev", "HAVE"},
                                                                                           {"headType", "TYPE"},
                                                                                           {"headTime", "TIME"}}};
    // None tells the caller to leave the field out, which differs from an unknown name: that one
    // is returned as given, as a view of the caller's text.
    if (name == "action" || name == "clientFile") return std::nullopt;
    for (const auto& [field, key] : kKeys) {
        if (name == field) return key;
    }
    return name;
}

std::string compact_p4_fstat(std::string_view text) {
    const DiagSpan span{kP4MethodsTarget, "compact_p4_fstat", DiagLevel::Trace};
    FstatWalk walk;
    // Captured by reference because the pending record has to carry over from line to line.
    for_each_p4_line(text, [&](std::string_view t) { walk.read(t); });
    return prepend_command_line(text, std::move(walk).finish(text));
}

}  // namespace brevora
