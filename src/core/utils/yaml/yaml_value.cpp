/*
 * Implements the tree operations of YamlValue: deep copying, tag unwrapping, counting, comparison
 * and hashing. They recurse through sequences, mappings and tagged values, and choose their branch
 * by type(), which is the index of the active variant alternative. Equality and hashing have to
 * change together, since equal values must hash equally.
 */
#include "core/utils/yaml/yaml_value.hpp"

#include <functional>

namespace brevora {

namespace {

// Depends on the order of its arguments, so the same items in another order generally give another
// hash, in line with the ordered comparison in operator==.
std::size_t mix(std::size_t seed, std::size_t value) noexcept {
    return seed ^ (value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
}

// Leaves the kind out: a U64 and an I64 of the same value may collide, which costs a hash table
// time but not correctness.
std::size_t number_hash(const JsonNumber& number) noexcept {
    switch (number.kind) {
        case JsonNumber::Kind::U64:
            return std::hash<std::uint64_t>{}(number.u);
        case JsonNumber::Kind::I64:
            return std::hash<std::int64_t>{}(number.i);
        case JsonNumber::Kind::F64:
            return std::hash<double>{}(number.f);
    }
    return 0;
}

}  // namespace

YamlValue YamlValue::tagged(std::string tag, YamlValue value) {
    YamlValue out;
    out.data_ = YamlTagged{std::move(tag), std::make_unique<YamlValue>(std::move(value))};
    return out;
}

// Written by hand because the unique_ptr in YamlTagged cannot be copied; the tagged value is
// cloned into a new allocation. Items of a sequence or mapping come back through this constructor.
YamlValue::YamlValue(const YamlValue& other) {
    if (other.type() == Type::Tagged) {
        const YamlTagged& tagged = other.as_tagged();
        data_ = YamlTagged{tagged.tag, std::make_unique<YamlValue>(*tagged.value)};
    } else {
        std::visit(
            [this](const auto& value) {
                // The visitor is instantiated for each alternative, so the assignment must be
                // discarded at compile time for YamlTagged, whose copy would not compile.
                if constexpr (!std::is_same_v<std::decay_t<decltype(value)>, YamlTagged>) data_ = value;
            },
            other.data_);
    }
}

YamlValue& YamlValue::operator=(const YamlValue& other) {
    // The full copy is made before the old content is released. That keeps the assignment correct
    // when other lies inside this value's own tree, and leaves this value unchanged if copying
    // throws.
    if (this != &other) *this = YamlValue(other);
    return *this;
}

const YamlValue& YamlValue::untagged() const noexcept {
    const YamlValue* value = this;
    while (value->type() == Type::Tagged) value = std::get<YamlTagged>(value->data_).value.get();
    return *value;
}

std::size_t YamlValue::node_count() const noexcept {
    switch (type()) {
        case Type::Sequence: {
            std::size_t count = 1;
            for (const YamlValue& item : as_sequence()) count += item.node_count();
            return count;
        }
        case Type::Mapping: {
            std::size_t count = 1;
            // Keys count as nodes too: {a: [1, 2]} gives 1 for the mapping, 1 for the key and 3
            // for the sequence, 5 in all.
            for (const auto& [key, value] : as_mapping()) count += key.node_count() + value.node_count();
            return count;
        }
        case Type::Tagged:
            return 1 + as_tagged().value->node_count();
        default:
            return 1;
    }
}

bool YamlValue::operator==(const YamlValue& other) const {
    // The accessors below throw on the wrong type, so both sides must be known to hold the same
    // one.
    if (type() != other.type()) return false;
    switch (type()) {
        case Type::Null:
            return true;
        case Type::Bool:
            return as_bool() == other.as_bool();
        case Type::Number:
            return number() == other.number();
        case Type::String:
            return as_string() == other.as_string();
        case Type::Sequence:
            return as_sequence() == other.as_sequence();
        case Type::Mapping:
            // Compares entries in order, so {a: 1, b: 2} and {b: 2, a: 1} are not equal.
            return as_mapping() == other.as_mapping();
        case Type::Tagged:
            return as_tagged().tag == other.as_tagged().tag && *as_tagged().value == *other.as_tagged().value;
    }
    return false;
}

std::size_t YamlValue::hash() const noexcept {
    // Starting from the type separates values without content: null starts at 0, an empty sequence
    // at 4 and an empty mapping at 5.
    std::size_t seed = static_cast<std::size_t>(type());
    switch (type()) {
        case Type::Null:
            return seed;
        case Type::Bool:
            return mix(seed, as_bool() ? 1 : 0);
        case Type::Number:
            return mix(seed, number_hash(number()));
        case Type::String:
            return mix(seed, std::hash<std::string>{}(as_string()));
        case Type::Sequence:
            for (const YamlValue& item : as_sequence()) seed = mix(seed, item.hash());
            return seed;
        case Type::Mapping:
            for (const auto& [key, value] : as_mapping()) seed = mix(mix(seed, key.hash()), value.hash());
            return seed;
        case Type::Tagged:
            return mix(mix(seed, std::hash<std::string>{}(as_tagged().tag)), as_tagged().value->hash());
    }
    return seed;
}

}  // namespace brevora
