// Generic JSON value (DOM): null, boolean, number, string, array, object with members in key
// byte order; parsed by the strict reader, with member and JSON Pointer lookups.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/utils/json/json_reader.hpp"

namespace brevora {

class JsonValue {
public:
    enum class Type : std::uint8_t { Null, Bool, Number, String, Array, Object };
    using Array = std::vector<JsonValue>;
    using Object = std::map<std::string, JsonValue, std::less<>>;

    JsonValue() = default;
    explicit JsonValue(bool value) : data_(value) {}
    explicit JsonValue(JsonNumber value) : data_(value) {}
    explicit JsonValue(std::string value) : data_(std::move(value)) {}
    explicit JsonValue(Array value) : data_(std::move(value)) {}
    explicit JsonValue(Object value) : data_(std::move(value)) {}
    static JsonValue from_u64(std::uint64_t value);
    static JsonValue from_i64(std::int64_t value);
    static JsonValue from_f64(double value);

    // Parses a whole text (only whitespace may follow the value); throws JsonError.
    static JsonValue parse(std::string_view text);
    // Reads one value at the reader's position (for values embedded in a larger read).
    static JsonValue read(JsonReader& reader);

    Type type() const noexcept { return static_cast<Type>(data_.index()); }
    bool is_null() const noexcept { return type() == Type::Null; }
    bool is_bool() const noexcept { return type() == Type::Bool; }
    bool is_number() const noexcept { return type() == Type::Number; }
    bool is_string() const noexcept { return type() == Type::String; }
    bool is_array() const noexcept { return type() == Type::Array; }
    bool is_object() const noexcept { return type() == Type::Object; }

    // Typed access; the caller checks the type first (std::bad_variant_access otherwise).
    bool as_bool() const { return std::get<bool>(data_); }
    const JsonNumber& number() const { return std::get<JsonNumber>(data_); }
    const std::string& as_string() const { return std::get<std::string>(data_); }
    const Array& as_array() const { return std::get<Array>(data_); }
    Array& as_array() { return std::get<Array>(data_); }
    const Object& as_object() const { return std::get<Object>(data_); }
    Object& as_object() { return std::get<Object>(data_); }

    // Numeric views: empty when the value is not a number or does not fit.
    std::optional<std::uint64_t> as_u64() const noexcept;
    std::optional<std::int64_t> as_i64() const noexcept;
    std::optional<double> as_f64() const noexcept;
    // The text of a string value; empty when the value is not a string.
    std::optional<std::string_view> as_str() const noexcept;

    // Member of an object (null when not an object or no such key).
    const JsonValue* find(std::string_view key) const noexcept;
    // JSON Pointer (RFC 6901) lookup: "" is the value itself, "/a/0/b" walks members and
    // array indexes, "~1" stands for '/' and "~0" for '~'. Null when nothing is there.
    const JsonValue* pointer(std::string_view path) const noexcept;

    bool operator==(const JsonValue& other) const;

private:
    std::variant<std::monostate, bool, JsonNumber, std::string, Array, Object> data_;
};

}  // namespace brevora
