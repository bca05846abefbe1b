/*
 * Turns the text of one detection file into a FrameworkConfigFile in a single forward pass,
 * reporting every mismatch by throwing. Record shapes give each member a number, and a switch on
 * that number fills the matching field. Rules take a detour: their members are kept as views of
 * the document text until the kind is known, and each view is then parsed by a second reader.
 * Rules and patterns may each be written as an object or as an array, and both forms end in the
 * same builders. The result owns its strings, so the text may be released after the call.
 */
#include "core/text_slicer/config_loader/framework_config_file.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include "core/plugin_config_loader/json_field_readers.hpp"
#include "core/utils/json/json_reader.hpp"

// A rule is read the way a tagged record is read when its tag may come after the
// other members: the members are first collected as raw JSON, then mapped onto the
// kind that `type` names. Errors of that mapping carry no position of their own and
// take the one the enclosing `rules` array gives them.

namespace brevora {

namespace {

// Passed as the expected type for both the array and the object form of a rule, so the two report
// a wrong value in the same words.
constexpr std::string_view kRuleExpected = "internally tagged enum DetectionRuleFile";

// The position of a member here is the field number that read_file_field switches on, so a change
// of order must be made in both places.
constexpr JsonField kFileFields[] = {
    {"name"}, {"slice_type"}, {"priority"}, {"description", true}, {"rules"},
};
constexpr JsonRecordShape kFileShape{"struct FrameworkConfigFile", kFileFields};

// Besides numbering the cases of read_pattern_field, this order is the element order of a pattern
// written as an array.
constexpr JsonField kPatternFields[] = {{"pattern_type"}, {"pattern"}, {"end_delimiter", true}};
constexpr JsonRecordShape kPatternShape{"struct FeaturePattern", kPatternFields};

// Member names of each rule kind, and the kind's name in length errors.
struct RuleKindShape {
    std::string_view variant;
    std::array<std::string_view, 2> fields;
    // Limits how many entries of `fields` are real. Without it, the empty filler name of Any and
    // All would count as a member that has to be present.
    std::size_t field_count;
};
// Indexed by the position of the name in kDetectionRuleTypeNames, so both tables and the cases of
// make_rule must keep the same order.
constexpr RuleKindShape kRuleKindShapes[] = {
    {"Any", {"patterns", ""}, 1},
    {"All", {"patterns", ""}, 1},
    {"Combo", {"required", "optional"}, 2},
};

// Keeps the wording of length errors right: 1 gives "with 1 element", 2 gives "with 2 elements".
std::string_view elements(std::size_t n) {
    return n == 1 ? "element" : "elements";
}

// Skips one value, counting its containers against the reader's nesting budget.
void skip_nested_value(JsonReader& reader) {
    const int c = reader.skip_whitespace();
    if (c == '[') {
        reader.read_seq("a sequence", [&](JsonReader::Seq& seq) {
            while (seq.next()) skip_nested_value(reader);
        });
    } else if (c == '{') {
        reader.read_map("a map", [&](JsonReader::Map& map) {
            std::string_view key;
            while (map.next_key(key)) {
                map.value();
                skip_nested_value(reader);
            }
        });
    } else {
        reader.skip_value();
    }
}

// The raw text of the value at the reader's position, validated and skipped.
std::string_view skip_raw_value(JsonReader& reader) {
    // Leading white space has to go before the offset is taken, because callers look at the first
    // byte of the returned text to tell an object from other values.
    reader.skip_whitespace();
    const std::size_t start = reader.offset();
    skip_nested_value(reader);
    // The result is a view of the reader's text, not a copy, and is valid only as long as that
    // text.
    return reader.text().substr(start, reader.offset() - start);
}

// Returns names.size() when the name is absent; callers must test for that before using the result
// as an index.
std::size_t find_name(std::span<const std::string_view> names, std::string_view name) {
    return static_cast<std::size_t>(std::find(names.begin(), names.end(), name) - names.begin());
}

// A name of `names` read as a string; "unknown variant" otherwise.
std::size_t read_variant_name(JsonReader& reader, std::span<const std::string_view> names,
                              std::string_view expected) {
    std::string scratch;
    const std::string_view name = reader.read_str(scratch, expected);
    const std::size_t index = find_name(names, name);
    if (index == names.size()) throw reader.fix_position(json_unknown_variant(name, names));
    return index;
}

SliceType read_slice_type(JsonReader& reader) {
    std::size_t kind = 0;
    reader.read_enum(kSliceTypeNames, [&](std::size_t index, bool in_object) {
        // In the object form the kind is a key, so the value that goes with it still has to be
        // consumed here.
        if (in_object) reader.read_unit();
        kind = index;
    });
    return static_cast<SliceType>(kind);
}

// Expects the trimmed, non-empty text that skip_raw_value returns. For "{ }" the part between the
// braces is one space, which holds nothing but white space, so the object counts as empty.
bool is_null_or_empty_object(std::string_view raw) {
    if (raw == "null") return true;
    return raw.front() == '{' &&
           raw.substr(1, raw.size() - 2).find_first_not_of(" \t\r\n") == std::string_view::npos;
}

// A pattern kind: its name, or an object with exactly one member named after it whose
// value is null or an empty object.
PatternType read_pattern_type(JsonReader& reader) {
    const int c = reader.skip_whitespace();
    if (c == '"') {
        return static_cast<PatternType>(read_variant_name(reader, kPatternTypeNames, "variant identifier"));
    }
    if (c != '{') throw_invalid_type(reader, "string or map");
    std::string name;
    std::string_view value;
    // Every member is counted and skipped, but only the first is kept. The count is judged after
    // the map has been read to its end, so {} (0 members) and {"contains":null,"regex":null} (2
    // members) both fail the same check.
    std::size_t members = 0;
    reader.read_map("string or map", [&](JsonReader::Map& map) {
        std::string_view key;
        while (map.next_key(key)) {
            if (++members == 1) name = key;
            map.value();
            const std::string_view raw = skip_raw_value(reader);
            if (members == 1) value = raw;
        }
    });
    if (members != 1) throw json_invalid_value("map", "map with a single key");
    const std::size_t kind = find_name(kPatternTypeNames, name);
    if (kind == kPatternTypeNames.size()) throw json_unknown_variant(name, kPatternTypeNames);
    // A kind carries no data, so any other payload is an error. A non-empty object is reported
    // directly; for other values, such as 5, a fresh reader is placed on the raw text so that the
    // error can be built from the value found there.
    if (!is_null_or_empty_object(value)) {
        if (value.front() == '{') throw json_invalid_type("map", "unit");
        JsonReader inner(value);
        throw_invalid_type(inner, "unit");
    }
    return static_cast<PatternType>(kind);
}

void read_pattern_field(JsonReader& reader, FeaturePattern& pattern, std::size_t field) {
    switch (field) {
        case 0: pattern.pattern_type = read_pattern_type(reader); break;
        case 1: pattern.pattern = reader.read_string(); break;
        default: pattern.end_delimiter = reader.read_optional_string(); break;
    }
}

// Reads an object by member name or an array by position, for example ["contains", "x", null]. The
// array form needs all three elements, including the end delimiter that an object may leave out.
FeaturePattern read_feature_pattern(JsonReader& reader) {
    FeaturePattern pattern;
    if (reader.skip_whitespace() != '[') {
        reader.read_record(kPatternShape, [&](std::size_t field) { read_pattern_field(reader, pattern, field); });
        return pattern;
    }
    const std::size_t n = std::size(kPatternFields);
    reader.read_seq(kPatternShape.name, [&](JsonReader::Seq& seq) {
        for (std::size_t i = 0; i < n; ++i) {
            if (!seq.next()) {
                // Here i equals the number of elements that were present: ["contains", "x"] fails
                // at i = 2 and reports a length of 2.
                throw json_invalid_length(i, fmt::format("{} with {} {}", kPatternShape.name, n, elements(n)));
            }
            read_pattern_field(reader, pattern, i);
        }
        // Surplus elements are skipped rather than refused at once, so that the error can give the
        // full length: five elements report 5, not 4.
        std::size_t count = n;
        for (; seq.next(); ++count) reader.skip_value();
        if (count > n) throw json_invalid_length(count, fmt::format("{} {} in sequence", n, elements(n)));
    });
    return pattern;
}

// A list of patterns from the raw text of a rule member. The text is known to be
// well-formed JSON, so every error here is a mapping error; it loses the position
// inside the member.
std::vector<FeaturePattern> read_pattern_list(std::string_view raw) {
    JsonReader reader(raw);
    std::vector<FeaturePattern> patterns;
    try {
        reader.read_seq("a sequence", [&](JsonReader::Seq& seq) {
            while (seq.next()) patterns.push_back(read_feature_pattern(reader));
        });
    } catch (const JsonError& err) {
        // The position counted by this reader starts at the member's own text and would be
        // misleading in the whole file, so only the message is passed on.
        throw JsonError::unpositioned(err.message());
    }
    return patterns;
}

// Moves the lists out, leaving the caller's array spent. Slot 0 holds `patterns` or `required`,
// slot 1 holds `optional` and is used by the combo kind alone.
DetectionRule make_rule(std::size_t kind, std::array<std::vector<FeaturePattern>, 2>& lists) {
    switch (kind) {
        case 0: return AnyRule{std::move(lists[0])};
        case 1: return AllRule{std::move(lists[0])};
        default: return ComboRule{std::move(lists[0]), std::move(lists[1])};
    }
}

// The key is an owned copy, while the value is a view of the document text and must not outlive
// it.
struct RawMember {
    std::string key;
    std::string_view value;
};

// Members whose names the kind does not know are ignored without parsing their contents as
// patterns, so an "any" rule may carry a `required` member. Known members may appear once only.
DetectionRule rule_from_members(std::size_t kind, const std::vector<RawMember>& members) {
    const RuleKindShape& shape = kRuleKindShapes[kind];
    const std::span<const std::string_view> fields(shape.fields.data(), shape.field_count);
    std::array<std::vector<FeaturePattern>, 2> lists;
    std::array<bool, 2> seen{};
    for (const RawMember& member : members) {
        const std::size_t field = find_name(fields, member.key);
        if (field == fields.size()) continue;
        if (seen[field]) throw json_duplicate_field(fields[field]);
        seen[field] = true;
        lists[field] = read_pattern_list(member.value);
    }
    for (std::size_t i = 0; i < fields.size(); ++i) {
        // Presence is required even where an empty list is allowed: a combo rule without
        // `optional` fails here, while one with "optional": [] is accepted.
        if (!seen[i]) throw json_missing_field(fields[i]);
    }
    return make_rule(kind, lists);
}

// The values exclude the leading type name, so lengths in errors count only what follows it:
// ["combo", []] reports 1, and ["any", [], []] reports 2 where 1 was expected.
DetectionRule rule_from_elements(std::size_t kind, const std::vector<std::string_view>& values) {
    const RuleKindShape& shape = kRuleKindShapes[kind];
    const std::size_t n = shape.field_count;
    std::array<std::vector<FeaturePattern>, 2> lists;
    for (std::size_t i = 0; i < n; ++i) {
        if (i >= values.size()) {
            throw json_invalid_length(
                i, fmt::format("struct variant DetectionRuleFile::{} with {} {}", shape.variant, n, elements(n)));
        }
        lists[i] = read_pattern_list(values[i]);
    }
    if (values.size() > n) {
        throw json_invalid_length(values.size(), fmt::format("{} {} in sequence", n, elements(n)));
    }
    return make_rule(kind, lists);
}

DetectionRule read_rule(JsonReader& reader) {
    std::optional<std::size_t> kind;
    if (reader.skip_whitespace() == '[') {
        std::vector<std::string_view> values;
        reader.read_seq(kRuleExpected, [&](JsonReader::Seq& seq) {
            // An array has no member names, so the type must be its first element; an empty array
            // is therefore reported as a missing `type`.
            if (!seq.next()) throw json_missing_field("type");
            kind = read_variant_name(reader, kDetectionRuleTypeNames, "variant identifier");
            while (seq.next()) values.push_back(skip_raw_value(reader));
        });
        return rule_from_elements(*kind, values);
    }
    std::vector<RawMember> members;
    reader.read_map(kRuleExpected, [&](JsonReader::Map& map) {
        std::string_view key;
        while (map.next_key(key)) {
            if (key == "type") {
                if (kind) throw json_duplicate_field("type");
                map.value();
                kind = read_variant_name(reader, kDetectionRuleTypeNames, "variant identifier");
                continue;
            }
            // The key is copied before its value is read because the loop reuses the same view for
            // the next member.
            std::string name(key);
            map.value();
            members.push_back({std::move(name), skip_raw_value(reader)});
        }
        // This check is what makes the dereference of `kind` after the map valid.
        if (!kind) throw json_missing_field("type");
    });
    return rule_from_members(*kind, members);
}

void read_file_field(JsonReader& reader, FrameworkConfigFile& file, std::size_t field) {
    switch (field) {
        case 0: file.name = reader.read_string(); break;
        case 1: file.slice_type = read_slice_type(reader); break;
        // The limit of 255 matches the range of the target type, so the narrowing cast loses
        // nothing.
        case 2: file.priority = static_cast<std::uint8_t>(reader.read_uint(255, "u8")); break;
        case 3: file.description = reader.read_optional_string(); break;
        default:
            reader.read_seq("a sequence", [&](JsonReader::Seq& seq) {
                while (seq.next()) file.rules.push_back(read_rule(reader));
            });
            break;
    }
}

}  // namespace

FrameworkConfigFile parse_framework_config_json(std::string_view text) {
    FrameworkConfigFile file;
    JsonReader reader(text);
    reader.read_record(kFileShape, [&](std::size_t field) { read_file_field(reader, file, field); });
    reader.finish();
    return file;
}

}  // namespace brevora
