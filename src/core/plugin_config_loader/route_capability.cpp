/*
 * Turns the JSON text of one route file into a RunRouteCapability. Each record kind pairs a shape,
 * which names its fields and marks those that may be left out, with a reader that is handed a
 * field's index and stores the value. Readers nest: the capability reader calls those for the
 * route and the parse hints, all advancing the same JsonReader. An error leaves as an exception,
 * so no partly filled record is returned.
 */
#include "core/plugin_config_loader/route_capability.hpp"

#include "core/plugin_config_loader/json_field_readers.hpp"
#include "core/utils/json/json_reader.hpp"

namespace brevora {

namespace {

// A field's position in these arrays is both its place in the array form and the index its reader
// switches on, so reordering or inserting a field means changing the reader too.
constexpr JsonField kArgPrefixFields[] = {{"command"}, {"args", true}};
constexpr JsonRecordShape kArgPrefixShape{"struct RunRouteArgPrefix", kArgPrefixFields};

constexpr JsonField kParseHintsFields[] = {{"options_with_value", true}, {"inline_value_prefixes", true}};
constexpr JsonRecordShape kParseHintsShape{"struct RunParseHints", kParseHintsFields};

constexpr JsonField kRouteConfigFields[] = {
    {"command_keywords", true},
    {"command_regex", true},
    {"command_arg_prefixes", true},
    {"route_group", true},
};
constexpr JsonRecordShape kRouteConfigShape{"struct RunRouteConfig", kRouteConfigFields};

// "route" is required although all its own fields are optional, so "route": {} is enough. In the
// array form, ["git", true, 20, {}] is accepted, while ["git", true, 20] stops at index 3 and
// fails with "invalid length 3".
constexpr JsonField kCapabilityFields[] = {
    {"name"},
    {"enabled", true},
    {"priority", true},
    {"route"},
    {"skills", true},
    {"workspace_commands", true},
    {"run_parse_hints", true},
    {"run_tool_aliases", true},
    {"run_intents", true},
    {"is_fallback", true},
};
constexpr JsonRecordShape kCapabilityShape{"struct RunRouteCapability", kCapabilityFields};

RunRouteArgPrefix read_arg_prefix(JsonReader& reader) {
    RunRouteArgPrefix prefix;
    read_record_with_defaults(reader, kArgPrefixShape, [&](std::size_t field) {
        if (field == 0) {
            prefix.command = reader.read_string();
        } else {
            prefix.args = read_string_list(reader);
        }
    });
    return prefix;
}

RunParseHints read_parse_hints(JsonReader& reader) {
    RunParseHints hints;
    // The conditional yields a reference to one of the two lists, so the assignment fills the
    // chosen member itself.
    read_record_with_defaults(reader, kParseHintsShape, [&](std::size_t field) {
        (field == 0 ? hints.options_with_value : hints.inline_value_prefixes) = read_string_list(reader);
    });
    return hints;
}

RunRouteConfig read_route_config(JsonReader& reader) {
    RunRouteConfig config;
    read_record_with_defaults(reader, kRouteConfigShape, [&](std::size_t field) {
        switch (field) {
            case 0: config.command_keywords = read_string_list(reader); break;
            case 1: config.command_regex = reader.read_optional_string(); break;
            case 2:
                // Elements are records of their own, each in object or array form.
                reader.read_seq("a sequence", [&](JsonReader::Seq& seq) {
                    while (seq.next()) config.command_arg_prefixes.push_back(read_arg_prefix(reader));
                });
                break;
            default: config.route_group = reader.read_string(); break;
        }
    });
    return config;
}

// Fields that are absent never reach this function and keep the initial values of
// RunRouteCapability, such as enabled true and priority 10.
void read_capability_field(JsonReader& reader, RunRouteCapability& cap, std::size_t field) {
    switch (field) {
        case 0: cap.name = reader.read_string(); break;
        case 1: cap.enabled = reader.read_bool(); break;
        // The limit given to read_uint is the largest 32-bit value, so the cast loses nothing.
        case 2: cap.priority = static_cast<std::uint32_t>(reader.read_uint(UINT32_MAX, "u32")); break;
        case 3: cap.route = read_route_config(reader); break;
        case 4: cap.skills = read_string_list(reader); break;
        case 5:
            cap.workspace_commands = read_string_map<std::vector<std::string>>(
                reader, [&] { return read_string_list(reader); });
            break;
        case 6:
            cap.run_parse_hints =
                read_string_map<RunParseHints>(reader, [&] { return read_parse_hints(reader); });
            break;
        case 7:
            cap.run_tool_aliases = read_string_map<std::string>(reader, [&] { return reader.read_string(); });
            break;
        case 8:
            // A tool given twice keeps only its later sub-command map; the two are not merged.
            cap.run_intents = read_string_map<std::map<std::string, std::string, std::less<>>>(reader, [&] {
                return read_string_map<std::string>(reader, [&] { return reader.read_string(); });
            });
            break;
        default: cap.is_fallback = reader.read_bool(); break;
    }
}

}  // namespace

// The record owns its strings, so it may outlive `text`.
RunRouteCapability parse_route_capability_json(std::string_view text) {
    RunRouteCapability cap;
    JsonReader reader(text);
    read_record_with_defaults(reader, kCapabilityShape,
                              [&](std::size_t field) { read_capability_field(reader, cap, field); });
    // Checked after the record, so that a valid capability followed by further content is still
    // refused.
    reader.finish();
    return cap;
}

// Without command keywords it lists no program, and priority 0 is the lowest an unsigned priority
// can be, so no other capability sorts below it.
RouteTable fallback_capability() {
    RunRouteCapability cap;
    cap.name = "generic_text";
    cap.priority = 0;
    cap.route.route_group = "generic";
    cap.is_fallback = true;
    return {cap};
}

}  // namespace brevora
