/*
 * Raises the errors for a value of the wrong kind and for an array form that stops too early, and
 * reads the plain string lists that record readers share.
 */
#include "core/plugin_config_loader/json_field_readers.hpp"

#include <fmt/format.h>

namespace brevora {

void throw_invalid_type(JsonReader& reader, std::string_view expected) {
    // Opening the one container kind the value is not raises the reader's own
    // description of the value found.
    const auto never_called = [](auto&) {};
    // An array is opened as a map and anything else, an object included, as a sequence, so a value
    // that breaks the caller's precondition could be read without an error.
    if (reader.skip_whitespace() == '[') {
        reader.read_map(expected, never_called);
    } else {
        reader.read_seq(expected, never_called);
    }
    __builtin_unreachable();
}

std::vector<std::string> read_string_list(JsonReader& reader) {
    std::vector<std::string> out;
    reader.read_seq("a sequence", [&](JsonReader::Seq& seq) {
        while (seq.next()) out.push_back(reader.read_string());
    });
    return out;
}

void check_defaults_from(const JsonRecordShape& shape, std::size_t index) {
    // With fields {required, optional}, index 1 passes and index 0 throws "invalid length 0,
    // expected ... with 2 elements".
    for (std::size_t i = index; i < shape.fields.size(); ++i) {
        if (!shape.fields[i].optional) {
            const std::size_t n = shape.fields.size();
            throw json_invalid_length(
                index, fmt::format("{} with {} element{}", shape.name, n, n == 1 ? "" : "s"));
        }
    }
}

}  // namespace brevora
