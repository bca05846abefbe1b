// The inside of an XML start or empty-element tag: its raw qualified name and the iteration of
// its attributes, with malformed and repeated attributes reported as errors.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <unordered_set>

#include "core/utils/cow_text.hpp"

namespace brevora {

// Space, tab, carriage return and line feed: the white space of XML markup.
constexpr bool is_xml_space(char c) noexcept { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// One attribute as written: its raw key (a namespace prefix included) and its value between
// the quotes, still escaped.
struct XmlAttribute {
    std::string_view key;
    std::string_view raw_value;

    // The value with its references replaced; nothing when one is unknown or malformed.
    std::optional<CowText> unescaped_value() const;
};

enum class XmlAttributeError : std::uint8_t {
    None,
    // No "=", no quoted value, or an unclosed quote; `key` holds what was read.
    Malformed,
    // The key was given before in the same tag; `attribute` is the later one.
    Duplicate,
};

struct XmlAttributeItem {
    XmlAttribute attribute;
    XmlAttributeError error = XmlAttributeError::None;
};

// Walks the attributes in document order; after an error it resumes with the next one.
// Allocates only for tags of more than 16 attributes (to find repeated keys in linear time).
class XmlAttributes {
public:
    // `text` is the part of the tag after its name.
    explicit XmlAttributes(std::string_view text) noexcept : text_(text) {}

    // The next attribute or error; false when the tag has no more.
    bool next(XmlAttributeItem& item);

private:
    // Whether `key` was seen before; remembers it.
    bool seen_before(std::string_view key);

    static constexpr std::size_t kInlineKeys = 16;
    std::string_view text_;
    std::size_t pos_ = 0;
    std::array<std::string_view, kInlineKeys> inline_keys_{};
    std::size_t key_count_ = 0;
    std::unordered_set<std::string_view> more_keys_;
};

// A view of a tag's content: the bytes between "<" and ">" (or "/>").
class XmlTag {
public:
    explicit XmlTag(std::string_view content) noexcept : content_(content) {}

    // The bytes up to the first white space.
    std::string_view name() const noexcept;
    XmlAttributes attributes() const noexcept { return XmlAttributes(content_.substr(name().size())); }
    // The unescaped value of the first attribute with this key whose value unescapes, skipping
    // malformed and repeated attributes; nothing when there is none.
    std::optional<CowText> attribute(std::string_view key) const;

private:
    std::string_view content_;
};

}  // namespace brevora
