// Strict readers for the fields of the configuration file records: string lists and maps,
// and records whose trailing defaulted fields may be left out of the array form.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/utils/json/json_reader.hpp"

namespace brevora {

// Throws the reader's "invalid type: {found}, expected {expected}" error for the value
// at the reader's position, which must not be of the kind the caller reads.
[[noreturn]] void throw_invalid_type(JsonReader& reader, std::string_view expected);

// An array of strings.
std::vector<std::string> read_string_list(JsonReader& reader);

// An object whose member values `read_value()` reads; a key given twice keeps the
// later value.
template <class Value, class ReadValue>
std::map<std::string, Value, std::less<>> read_string_map(JsonReader& reader, ReadValue&& read_value) {
    std::map<std::string, Value, std::less<>> out;
    reader.read_map("a map", [&](JsonReader::Map& map) {
        std::string_view key;
        while (map.next_key(key)) {
            std::string name(key);
            map.value();
            out.insert_or_assign(std::move(name), read_value());
        }
    });
    return out;
}

// Throws the invalid-length error when a field from `index` on is required.
void check_defaults_from(const JsonRecordShape& shape, std::size_t index);

// Reads a record like JsonReader::read_record, except that the array form may stop
// before trailing fields marked optional (they keep their defaults). An array that
// stops before a required field is "invalid length {found}, expected {shape} with
// {n} elements".
template <class ReadField>
void read_record_with_defaults(JsonReader& reader, const JsonRecordShape& shape, ReadField&& read_field) {
    if (reader.skip_whitespace() != '[') {
        reader.read_record(shape, read_field);
        return;
    }
    reader.read_seq(shape.name, [&](JsonReader::Seq& seq) {
        for (std::size_t i = 0; i < shape.fields.size(); ++i) {
            if (!seq.next()) {
                check_defaults_from(shape, i);
                return;
            }
            read_field(i);
        }
    });
}

}  // namespace brevora
