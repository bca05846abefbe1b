/*
 * Reads the VCS override settings from JSON or TOML text into one record, or yields an error text
 * in its place. The path's extension picks the format, and both formats share one key table whose
 * positions select the field to fill. Tool lists from either format go through the same builder,
 * which keeps one entry per name. The JSON side reports errors by throwing, while the TOML side
 * turns its own into a message that quotes the offending line. Results, errors among them, are
 * kept per path behind a mutex and reused while the caller presents the same text object.
 */
#include "plugins/vcs_plugin/vcs_override_config.hpp"

#include <algorithm>
#include <array>
#include <limits>
#include <memory>
#include <mutex>
#include <unordered_map>

#include <fmt/format.h>
#include <toml++/toml.h>

#include "core/plugin_config_loader/config_files.hpp"
#include "core/plugin_config_loader/json_field_readers.hpp"
#include "core/utils/json/json_error.hpp"
#include "core/utils/json/json_reader.hpp"
#include "core/utils/lines.hpp"
#include "core/utils/once.hpp"
#include "core/utils/text_index.hpp"
#include "core/utils/toml/toml_nesting.hpp"
#include "core/utils/unicode.hpp"

namespace brevora {

namespace {

// The position of a key is its identity: kJsonFields and the switches in read_json_field and
// read_toml_record rely on this order, so a key moved here must move in all of them.
constexpr std::array<std::string_view, 8> kKeys = {
    "dictionaryize_paths",
    "compact_leading_ws",
    "collapse_blank_lines",
    "max_blank_lines",
    "command_whitelists",
    "signatures",
    "replace_command_whitelists",
    "replace_signatures",
};

constexpr JsonField kJsonFields[] = {
    {kKeys[0], true}, {kKeys[1], true}, {kKeys[2], true}, {kKeys[3], true},
    {kKeys[4], true}, {kKeys[5], true}, {kKeys[6], true}, {kKeys[7], true},
};
constexpr JsonRecordShape kJsonShape{"struct VcsOverrideConfig", kJsonFields};

// The lists of one map as they are read, with the place of each name.
class ListsBuilder {
public:
    // Adds a tool's list; a name given before keeps its place and takes the new list.
    void put_list(std::string name, std::vector<std::string> words) {
        // The index asks back for the name at a place, so lists_ must grow in step with it. With
        // the names a, b, a the places are 0, 1, 0: the third call replaces the words of the first
        // entry and the order stays a, b.
        const auto [place, added] =
            places_.insert(name, [this](std::size_t n) -> std::string_view { return lists_[n].first; });
        if (added) {
            lists_.emplace_back(std::move(name), std::move(words));
        } else {
            lists_[place].second = std::move(words);
        }
    }
    // Moves the lists out while places_ keeps its numbering, so the builder is finished after this
    // call.
    VcsOverrideLists take() { return std::move(lists_); }

private:
    VcsOverrideLists lists_;
    TextIndex places_;  // numbers the names as lists_ holds them
};

VcsOverrideLists read_json_lists(JsonReader& reader) {
    ListsBuilder lists;
    reader.read_map("a map", [&](JsonReader::Map& map) {
        std::string_view key;
        while (map.next_key(key)) {
            // The key is only a view, so it is copied before the reader moves on to the value.
            std::string name(key);
            map.value();
            lists.put_list(std::move(name), read_string_list(reader));
        }
    });
    return lists.take();
}

// An explicit null gives an empty optional, which stays distinct from false.
std::optional<bool> read_json_optional_bool(JsonReader& reader) {
    if (reader.read_null()) return std::nullopt;
    return reader.read_bool();
}

// Expects an index from 0 to 7; the default branch stands for 7. The two replace flags are plain
// booleans and have no null branch, unlike fields 0 to 3.
void read_json_field(JsonReader& reader, VcsOverrideConfig& config, std::size_t field) {
    switch (field) {
        case 0: config.dictionaryize_paths = read_json_optional_bool(reader); break;
        case 1: config.compact_leading_ws = read_json_optional_bool(reader); break;
        case 2: config.collapse_blank_lines = read_json_optional_bool(reader); break;
        case 3:
            if (reader.read_null()) {
                config.max_blank_lines.reset();
            } else {
                config.max_blank_lines = reader.read_u64();
            }
            break;
        case 4: config.command_whitelists = read_json_lists(reader); break;
        case 5: config.signatures = read_json_lists(reader); break;
        case 6: config.replace_command_whitelists = reader.read_bool(); break;
        default: config.replace_signatures = reader.read_bool(); break;
    }
}

// ---- TOML ---------------------------------------------------------------------------------------

// A TOML error as the reader reports it: position, the line with a marker, the message.
std::string toml_error_text(std::string_view document, std::size_t line, std::size_t column, std::string_view message) {
    // Lines are counted from 1; if the number lies past the last line, the quoted text stays
    // empty.
    std::string_view text;
    std::size_t number = 0;
    for (const std::string_view piece : lines(document)) {
        if (++number == line) {
            text = piece;
            break;
        }
    }
    const std::string gutter(fmt::formatted_size("{}", line), ' ');
    return fmt::format("TOML parse error at line {}, column {}\n{} |\n{} | {}\n{} | {}^\n{}", line, column, gutter, line,
                       text, gutter, std::string(column > 0 ? column - 1 : 0, ' '), message);
}

// A TOML value that does not fit the record.
struct TomlValueError {
    // Borrowed from the parsed table, which must still exist when the error is caught and its
    // position is read.
    const toml::node* node;
    std::string message;
};

std::string describe_toml_node(const toml::node& node) {
    if (const auto* s = node.as_string()) return fmt::format("string \"{}\"", s->get());
    if (const auto* i = node.as_integer()) return fmt::format("integer `{}`", i->get());
    if (const auto* f = node.as_floating_point()) return fmt::format("floating point `{}`", f->get());
    if (const auto* b = node.as_boolean()) return fmt::format("boolean `{}`", b->get());
    if (node.is_array()) return "array";
    if (node.is_table()) return "table";
    // Dates, times and date-times all end up here under one name.
    return "date-time";
}

[[noreturn]] void throw_toml_type(const toml::node& node, std::string_view expected) {
    throw TomlValueError{&node, fmt::format("invalid type: {}, expected {}", describe_toml_node(node), expected)};
}

bool toml_bool(const toml::node& node) {
    if (const auto* b = node.as_boolean()) return b->get();
    throw_toml_type(node, "a boolean");
}

// The sign is tested before the cast, since -1 would otherwise become the largest 64-bit count.
std::uint64_t toml_count(const toml::node& node) {
    const auto* i = node.as_integer();
    if (i == nullptr) throw_toml_type(node, "a non-negative integer");
    if (i->get() < 0) {
        throw TomlValueError{&node, fmt::format("invalid value: integer `{}`, expected a non-negative integer", i->get())};
    }
    return static_cast<std::uint64_t>(i->get());
}

// A toml++ table iterates in key order, so these lists come out sorted by name, whereas JSON lists
// keep the order in which names first appear.
VcsOverrideLists toml_lists(const toml::node& node) {
    const auto* table = node.as_table();
    if (table == nullptr) throw_toml_type(node, "a table of string arrays");
    ListsBuilder lists;
    for (const auto& [name, value] : *table) {
        const auto* array = value.as_array();
        if (array == nullptr) throw_toml_type(value, "an array of strings");
        std::vector<std::string> words;
        words.reserve(array->size());
        for (const toml::node& element : *array) {
            const auto* word = element.as_string();
            if (word == nullptr) throw_toml_type(element, "a string");
            words.push_back(word->get());
        }
        lists.put_list(std::string(name.str()), std::move(words));
    }
    return lists.take();
}

// Keys that are absent leave the record's defaults in place, and the first value of the wrong type
// ends the reading by a throw.
VcsOverrideConfig read_toml_record(const toml::table& table) {
    VcsOverrideConfig config;
    for (const auto& [key, value] : table) {
        // A key that is not found gives the index 8, which falls to the default branch, so its
        // value is not even checked for type.
        const auto field = std::find(kKeys.begin(), kKeys.end(), key.str());
        switch (field - kKeys.begin()) {
            case 0: config.dictionaryize_paths = toml_bool(value); break;
            case 1: config.compact_leading_ws = toml_bool(value); break;
            case 2: config.collapse_blank_lines = toml_bool(value); break;
            case 3: config.max_blank_lines = toml_count(value); break;
            case 4: config.command_whitelists = toml_lists(value); break;
            case 5: config.signatures = toml_lists(value); break;
            case 6: config.replace_command_whitelists = toml_bool(value); break;
            case 7: config.replace_signatures = toml_bool(value); break;
            default: break;  // an unknown key
        }
    }
    return config;
}

// The extension of the path's last component (after its last "."; none when the name has
// no dot or only a leading one), ASCII-lower-cased.
std::string lower_extension(const std::filesystem::path& path) {
    // For example "vcs.local.TOML" gives "toml", while ".toml" and "vcs." both give an empty
    // extension, which parse_by_extension rejects.
    const std::string name = path.filename().native();
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0) return {};
    return to_ascii_lower(std::string_view(name).substr(dot + 1));
}

// The record of a file's text, chosen by the extension of its path.
VcsOverrideResult parse_by_extension(const std::filesystem::path& path, std::string_view text) {
    const std::string extension = lower_extension(path);
    if (extension == "json") {
        // The JSON parser throws where the TOML one returns its error, so the exception becomes an
        // error text here and callers see one form.
        try {
            return parse_vcs_override_json(text);
        } catch (const JsonError& error) {
            return std::string(error.what());
        }
    }
    if (extension == "toml") return parse_vcs_override_toml(text);
    return std::string("Unsupported VCS config format");
}

// The record read last from each path, with the text it was read from.
struct ParsedOverride {
    // Holding the text keeps its address from being reused, which makes the pointer comparison in
    // vcs_override_of reliable.
    std::shared_ptr<const std::string> text;
    VcsOverrideResult result;
};
struct ParsedOverrides {
    std::mutex mutex;
    std::unordered_map<std::string, ParsedOverride> files;
};
constexpr std::size_t kMaxParsedOverrides = 64;

// Returning braces builds the object in place; a mutex can be neither copied nor moved.
ParsedOverrides make_parsed_overrides() { return {}; }
constinit const Lazy<ParsedOverrides> kParsedOverrides{&make_parsed_overrides};

}  // namespace

// Lets a JsonError pass to the caller; parse_by_extension is where it becomes a result.
VcsOverrideConfig parse_vcs_override_json(std::string_view text) {
    JsonReader reader(text);
    VcsOverrideConfig config;
    read_record_with_defaults(reader, kJsonShape, [&](std::size_t field) { read_json_field(reader, config, field); });
    reader.finish();
    return config;
}

VcsOverrideResult parse_vcs_override_toml(std::string_view text) {
    // Checked ahead of toml::parse so that a text with such a line never reaches the parser.
    if (const auto dotted = find_overly_dotted_toml_line(text)) {
        return toml_error_text(text, dotted->first, dotted->second, "too many dotted key parts on one line");
    }
    // Declared outside the try blocks because a TomlValueError points into it and is read in the
    // second handler.
    toml::table table;
    try {
        table = toml::parse(text);
    } catch (const toml::parse_error& error) {
        return toml_error_text(text, error.source().begin.line, error.source().begin.column, error.description());
    }
    try {
        return read_toml_record(table);
    } catch (const TomlValueError& error) {
        const toml::source_position at = error.node->source().begin;
        return toml_error_text(text, at.line, at.column, error.message);
    }
}

VcsOverrideResult read_vcs_override_config(const std::filesystem::path& path) {
    return vcs_override_of(path, look_at_file(path));
}

// A file that is not in the Text state gives an error at once and is not stored; its text is
// dereferenced only past this check.
VcsOverrideResult vcs_override_of(const std::filesystem::path& path, const WatchedFile& file) {
    if (file.state != WatchedFile::State::Text) {
        return fmt::format("E_VCS_OVERRIDE_READ:{}:{}", path_display(path), file.error_text());
    }
    ParsedOverrides& parsed = kParsedOverrides.get();
    {
        const std::lock_guard lock(parsed.mutex);
        const auto found = parsed.files.find(path.native());
        // Compares pointers, not characters: an equal text in a new object is parsed again. The
        // result is copied out while the lock is held.
        if (found != parsed.files.end() && found->second.text == file.text) return found->second.result;
    }
    // Parsed without the lock, so a long text does not hold up other paths. Two threads may parse
    // the same text at once, and the later one simply overwrites the entry.
    VcsOverrideResult result = parse_by_extension(path, *file.text);
    const std::lock_guard lock(parsed.mutex);
    // At 64 entries the whole map is emptied, even if this path is already in it; dropped entries
    // only cost another parse.
    if (parsed.files.size() >= kMaxParsedOverrides) parsed.files.clear();
    parsed.files.insert_or_assign(path.native(), ParsedOverride{file.text, result});
    return result;
}

}  // namespace brevora
