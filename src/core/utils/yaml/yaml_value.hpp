// Generic YAML value: null, boolean, number, string, sequence, mapping (entries in document
// order, keys of any kind) and tagged value (a custom tag around a value).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "core/utils/json/json_reader.hpp"

namespace brevora {

class YamlValue;

// A value under a custom tag. The tag is kept as written, with its leading "!" ("!Ref",
// "!!binary"); a tag of a named or verbatim handle is kept in its verbatim form "!<uri>".
struct YamlTagged {
    std::string tag;
    std::unique_ptr<YamlValue> value;  // never null
};

class YamlValue {
public:
    enum class Type : std::uint8_t { Null, Bool, Number, String, Sequence, Mapping, Tagged };
    using Sequence = std::vector<YamlValue>;
    using Mapping = std::vector<std::pair<YamlValue, YamlValue>>;

    YamlValue() = default;
    explicit YamlValue(bool value) : data_(value) {}
    // Numbers are classified as the JSON reader does: U64, I64 or F64.
    explicit YamlValue(JsonNumber value) : data_(value) {}
    explicit YamlValue(std::string value) : data_(std::move(value)) {}
    explicit YamlValue(Sequence value) : data_(std::move(value)) {}
    explicit YamlValue(Mapping value) : data_(std::move(value)) {}
    static YamlValue tagged(std::string tag, YamlValue value);

    YamlValue(const YamlValue& other);
    YamlValue& operator=(const YamlValue& other);
    YamlValue(YamlValue&&) noexcept = default;
    YamlValue& operator=(YamlValue&&) noexcept = default;
    ~YamlValue() = default;

    Type type() const noexcept { return static_cast<Type>(data_.index()); }
    bool is_null() const noexcept { return type() == Type::Null; }
    bool is_string() const noexcept { return type() == Type::String; }

    // Typed access; the caller checks the type first (std::bad_variant_access otherwise).
    bool as_bool() const { return std::get<bool>(data_); }
    const JsonNumber& number() const { return std::get<JsonNumber>(data_); }
    const std::string& as_string() const { return std::get<std::string>(data_); }
    const Sequence& as_sequence() const { return std::get<Sequence>(data_); }
    const Mapping& as_mapping() const { return std::get<Mapping>(data_); }
    const YamlTagged& as_tagged() const { return std::get<YamlTagged>(data_); }
    std::string& as_string() { return std::get<std::string>(data_); }
    Sequence& as_sequence() { return std::get<Sequence>(data_); }
    Mapping& as_mapping() { return std::get<Mapping>(data_); }

    // The value inside any tags.
    const YamlValue& untagged() const noexcept;
    // The number of values in the tree: 1 for a scalar, plus the items, keys and values of a
    // collection, plus the tagged value.
    std::size_t node_count() const noexcept;

    // Structural equality (numbers by kind and value, NaN never equal), and a hash that
    // agrees with it.
    bool operator==(const YamlValue& other) const;
    std::size_t hash() const noexcept;

private:
    std::variant<std::monostate, bool, JsonNumber, std::string, Sequence, Mapping, YamlTagged> data_;
};

}  // namespace brevora
