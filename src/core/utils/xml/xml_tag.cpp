/*
 * Splits the inside of a tag into its name and attributes, as views into the tag's text.
 * XmlTag::name() ends at the first white space, and XmlAttributes::next() scans what follows,
 * moving pos_ past one attribute or error per call and asking seen_before() about each well-formed
 * key. Values stay escaped until unescaped_value() is called, which XmlTag::attribute() does only
 * for a matching key.
 */
#include "core/utils/xml/xml_tag.hpp"

#include <algorithm>

#include "core/utils/xml/xml_escape.hpp"

namespace brevora {

namespace {

std::size_t skip_space(std::string_view text, std::size_t i) noexcept {
    while (i < text.size() && is_xml_space(text[i])) ++i;
    return i;
}

// The end of a key or of an unquoted value: white space, "=" (for keys) or the end.
std::size_t word_end(std::string_view text, std::size_t i, bool stop_at_equals) noexcept {
    while (i < text.size() && !is_xml_space(text[i]) && !(stop_at_equals && text[i] == '=')) ++i;
    return i;
}

}  // namespace

std::optional<CowText> XmlAttribute::unescaped_value() const { return xml_unescape(raw_value); }

bool XmlAttributes::next(XmlAttributeItem& item) {
    pos_ = skip_space(text_, pos_);
    if (pos_ >= text_.size()) return false;
    // Callers reuse one item, so the error and value of the previous attribute must be cleared.
    item = XmlAttributeItem{};
    const std::size_t key_start = pos_;
    pos_ = word_end(text_, pos_, true);
    item.attribute.key = text_.substr(key_start, pos_ - key_start);
    std::size_t i = skip_space(text_, pos_);
    if (item.attribute.key.empty() || i >= text_.size() || text_[i] != '=') {
        // A key without a value ("disabled") or a stray "=": the next word starts afresh.
        if (item.attribute.key.empty()) pos_ = word_end(text_, pos_ + 1, false);
        item.error = XmlAttributeError::Malformed;
        return true;
    }
    i = skip_space(text_, i + 1);
    if (i >= text_.size() || (text_[i] != '"' && text_[i] != '\'')) {
        // The unquoted word is skipped whole: in a=b c="1" the next call starts at c, not at b.
        pos_ = word_end(text_, i, false);
        item.error = XmlAttributeError::Malformed;
        return true;
    }
    const std::size_t close = text_.find(text_[i], i + 1);
    if (close == std::string_view::npos) {
        // Where an unclosed value was meant to end is unknown, so the rest of the tag is given up
        // and the next call returns false.
        pos_ = text_.size();
        item.error = XmlAttributeError::Malformed;
        return true;
    }
    item.attribute.raw_value = text_.substr(i + 1, close - i - 1);
    pos_ = close + 1;
    // Only well-formed attributes are remembered, so in a a="1" the first a is Malformed and the
    // second is no Duplicate.
    if (seen_before(item.attribute.key)) item.error = XmlAttributeError::Duplicate;
    return true;
}

bool XmlAttributes::seen_before(std::string_view key) {
    // key_count_ goes on past 16 as keys enter more_keys_, so it is capped to stay within the
    // array.
    const auto inline_end = inline_keys_.begin() + static_cast<std::ptrdiff_t>(std::min(key_count_, kInlineKeys));
    if (std::find(inline_keys_.begin(), inline_end, key) != inline_end) return true;
    if (key_count_ < kInlineKeys) {
        inline_keys_[key_count_++] = key;
        return false;
    }
    if (!more_keys_.insert(key).second) return true;
    ++key_count_;
    return false;
}

std::string_view XmlTag::name() const noexcept {
    std::size_t end = 0;
    while (end < content_.size() && !is_xml_space(content_[end])) ++end;
    return content_.substr(0, end);
}

std::optional<CowText> XmlTag::attribute(std::string_view key) const {
    XmlAttributes attributes = this->attributes();
    XmlAttributeItem item;
    while (attributes.next(item)) {
        if (item.error != XmlAttributeError::None || item.attribute.key != key) continue;
        if (std::optional<CowText> value = item.attribute.unescaped_value()) return value;
    }
    return std::nullopt;
}

}  // namespace brevora
